/*
 * Cuts the wanted pieces out of a help page and of ffmpeg's version output, and words the About
 * box. The functions keep no state, and the two extractors return an empty string when they do not
 * find what they look for. About_Text takes an empty version as one that could not be read, so the
 * result of Ffmpeg_Version can be passed straight on.
 */
#include "Help_Text.h"

#include <QDir>
#include <QRegularExpression>

QString Keys_Table_Html(const QString &page_html)
{
    const qsizetype heading = page_html.indexOf(QStringLiteral("<h2>Keys</h2>"));
    if (heading < 0)
        return QString();
    const qsizetype table = page_html.indexOf(QStringLiteral("<table"), heading);
    const qsizetype end = page_html.indexOf(QStringLiteral("</table>"), table);
    if (table < 0 || end < 0)
        return QString();
    // The 8 is the length of "</table>", so the closing tag stays in the result.
    QString html = page_html.mid(table, end + 8 - table);
    // The paragraph right after the table says when the keys act.
    static const QRegularExpression after(QStringLiteral("^\\s*(<p>.*?</p>)"),
                                          QRegularExpression::DotMatchesEverythingOption);
    // The pattern is anchored to the text straight after the table, so a paragraph that follows
    // some other element is not added.
    if (const QRegularExpressionMatch m = after.match(page_html.mid(end + 8)); m.hasMatch())
        html += m.captured(1);
    return html;
}

QString Ffmpeg_Version(const QString &version_output)
{
    // The multiline option lets the version line stand below other output, such as a warning.
    static const QRegularExpression line(QStringLiteral("^ffmpeg version (\\S+)"),
                                         QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(version_output);
    return m.hasMatch() ? m.captured(1) : QString();
}

QString About_Text(const QString &version, const QString &ffmpeg_path, const QString &ffmpeg_version,
                   const QString &confinement)
{
    QString ffmpeg;
    if (ffmpeg_path.isEmpty())
        ffmpeg = QStringLiteral("ffmpeg: not found (Debian: apt install ffmpeg webp)");
    else if (ffmpeg_version.isEmpty())
        ffmpeg = QStringLiteral("ffmpeg: %1 (its version could not be read)").arg(QDir::toNativeSeparators(ffmpeg_path));
    else
        ffmpeg = QStringLiteral("ffmpeg %1: %2").arg(ffmpeg_version, QDir::toNativeSeparators(ffmpeg_path));
    return QStringLiteral("Version %1\n\n%2\n%3").arg(version, ffmpeg, confinement);
}
