#pragma once

#include <QString>

// The table of keys out of the help page, with the line after it that says when the keys act; empty when
// the page holds no such table.
QString Keys_Table_Html(const QString &page_html);

// "5.1.6-0+deb12u1" out of the first line of `ffmpeg -version`; empty when it does not say.
QString Ffmpeg_Version(const QString &version_output);

// The About box's text: the version, the ffmpeg in use and whether its runs are confined.
QString About_Text(const QString &version, const QString &ffmpeg_path, const QString &ffmpeg_version,
                   const QString &confinement);
