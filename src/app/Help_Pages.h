#pragma once

#include <QString>
#include <QUrl>

// The four help pages ship with the application; their addresses stand here and nowhere else.
namespace Help_Pages {
inline const QString Home = QStringLiteral("index.html");
inline const QString Maker = QStringLiteral("maker.html");
inline const QString Privacy = QStringLiteral("privacy.html");
inline const QString Support = QStringLiteral("support.html");

// The page beside the executable (build tree) or in the installed share folder.
QUrl Page_Url(const QString &page, const QString &application_dir);
} // namespace Help_Pages
