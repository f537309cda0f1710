/*
 * Computes the Open Recent list from values passed in, leaving storage and the file test to the
 * caller.
 */
#include "app/Recent_Videos.h"

#include <QDir>
#include <QFileInfo>

QStringList Recent_Kept(const QStringList &stored, const std::function<bool(const QString &)> &is_file,
                        int limit)
{
    QStringList kept;
    for (const QString &path : stored) {
        // The file test comes last, so entries that fail an earlier condition never reach it.
        if (kept.size() < limit && QFileInfo(path).isAbsolute() && !kept.contains(path) && is_file(path))
            kept << path;
    }
    return kept;
}

QStringList Recent_After_Opening(const QStringList &kept, const QString &absolute_path, int limit)
{
    // With a limit of 3, opening b in a, b, c gives b, a, c, while opening d gives d, a, b.
    QStringList videos = kept;
    videos.removeAll(absolute_path);
    videos.prepend(absolute_path);
    while (videos.size() > limit)
        videos.removeLast();
    return videos;
}

bool Kept_As_Recent(const QString &path, const QString &work_folder)
{
    if (path.isEmpty())
        return false;
    return work_folder.isEmpty() || QFileInfo(path).absolutePath() != QDir(work_folder).absolutePath();
}

QString Recent_Menu_Text(const QString &path)
{
    return QFileInfo(path).fileName().replace(u'&', QStringLiteral("&&"));
}
