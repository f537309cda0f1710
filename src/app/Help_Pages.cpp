/*
 * Looks for a help page in two places relative to the executable and returns the first that
 * exists; if neither has it, the installed path is returned all the same, not an empty address.
 */
#include "Help_Pages.h"

#include <QDir>
#include <QFileInfo>

namespace Help_Pages {
QUrl Page_Url(const QString &page, const QString &application_dir)
{
    const QStringList folders = {QStringLiteral("help"), QStringLiteral("../share/kestrana/help")};
    for (const QString &folder : folders) {
        const QString path = QDir(application_dir).filePath(folder + u'/' + page);
        if (QFileInfo::exists(path))
            return QUrl::fromLocalFile(QDir::cleanPath(path));
    }
    return QUrl::fromLocalFile(
        QDir(application_dir).filePath(QStringLiteral("../share/kestrana/help/") + page));
}
} // namespace Help_Pages
