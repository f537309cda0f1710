/*
 * Marks a joined file as unsaved with a small text file beside it, and finds or moves the marked
 * files later. The marker's path is the result's path plus a suffix, so each leads to the other
 * and no separate list is needed. Kept_Joins_In searches a folder and its direct subfolders, and
 * Move_Kept_Joins renames what it found into new folders. Nothing is remembered between calls; the
 * state is on the disk.
 */
#include "Unsaved_Join.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QLatin1String Marker_Suffix(".unsaved-join");

QString Base_Name(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

void Add_Marked(const QString &folder, QList<Kept_Join> &kept)
{
    const QDir dir(folder);
    for (const QFileInfo &marker : dir.entryInfoList({QStringLiteral("*") + Marker_Suffix},
                                                     QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        // "concatenated-1.mpg.unsaved-join" without its suffix names the result,
        // "concatenated-1.mpg".
        const QString result = marker.absoluteFilePath().chopped(Marker_Suffix.size());
        const QFileInfo info(result);
        // A marker whose result is gone, or is a link, has nothing to recover.
        if (!info.isFile() || info.isSymLink())
            continue;
        QFile file(marker.absoluteFilePath());
        QString name;
        if (file.open(QIODevice::ReadOnly))
            name = QString::fromUtf8(file.readLine(4096)).trimmed();
        // The name has to be a plain file name. An unreadable or empty marker, or one with a slash
        // in it, falls back to the result's own name.
        if (name.isEmpty() || name.contains(u'/'))
            name = info.fileName();
        kept << Kept_Join {result, name, info.size()};
    }
}
} // namespace

QString Joined_Save_Name(const QString &first_source, const QString &result)
{
    const QString suffix = QFileInfo(result).suffix();
    const QString base = Base_Name(first_source) + QStringLiteral("-joined");
    return suffix.isEmpty() ? base : base + u'.' + suffix;
}

QString Unsaved_Join_Marker_Path(const QString &result)
{
    return result + Marker_Suffix;
}

bool Write_Unsaved_Join_Marker(const QString &result, const QString &save_name)
{
    QSaveFile marker(Unsaved_Join_Marker_Path(result));
    if (!marker.open(QIODevice::WriteOnly))
        return false;
    marker.write(save_name.toUtf8() + '\n');
    // The marker appears under its name only here, and commit also reports a write that failed
    // before it.
    return marker.commit();
}

void Remove_Unsaved_Join_Marker(const QString &result)
{
    if (!result.isEmpty())
        QFile::remove(Unsaved_Join_Marker_Path(result));
}

QList<Kept_Join> Kept_Joins_In(const QString &folder)
{
    QList<Kept_Join> kept;
    if (!QFileInfo(folder).isDir() || QFileInfo(folder).isSymLink())
        return kept;
    Add_Marked(folder, kept);
    for (const QFileInfo &sub :
         QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        Add_Marked(sub.absoluteFilePath(), kept);
    return kept;
}

QList<Kept_Join> Move_Kept_Joins(const QString &folder, const QString &keep_into)
{
    QList<Kept_Join> moved;
    QDir into(keep_into);
    int n = 1;
    for (const Kept_Join &join : Kept_Joins_In(folder)) {
        // n carries on from one result to the next, so numbers already found taken are not tried
        // again.
        while (into.exists(QStringLiteral("recovered-%1").arg(n)))
            ++n;
        const QString name = QStringLiteral("recovered-%1").arg(n);
        if (!into.mkdir(name))
            continue;
        const QString result = into.filePath(name + u'/' + QFileInfo(join.result).fileName());
        // Inside one root: a rename, whatever the size.
        if (!QFile::rename(join.result, result)) {
            // Only an empty folder can be removed this way, so this takes away just the one made
            // above.
            into.rmdir(name);
            continue;
        }
        // The result goes first and its marker follows. If the marker did not arrive, a new one is
        // written, because Kept_Joins_In finds results by their markers alone.
        QFile::rename(Unsaved_Join_Marker_Path(join.result), Unsaved_Join_Marker_Path(result));
        if (!QFileInfo::exists(Unsaved_Join_Marker_Path(result)))
            Write_Unsaved_Join_Marker(result, join.save_name);
        moved << Kept_Join {result, join.save_name, join.bytes};
    }
    return moved;
}
