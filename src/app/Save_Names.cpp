/*
 * Works out the path a save question offers, from the source's name and the folders that exist at
 * that moment. Ask_First_Path makes the name and leaves the folder to Ask_First_Folder, which
 * falls back to the home folder.
 */
#include "Save_Names.h"

#include <QDir>
#include <QFileInfo>

QString Ask_First_Folder(const QString &source, const QString &last_folder)
{
    if (!last_folder.isEmpty() && QFileInfo(last_folder).isDir())
        return QDir(last_folder).absolutePath();
    const QFileInfo file(source);
    // An empty source would resolve to the current directory, so it is ruled out first.
    if (!source.isEmpty() && file.absoluteDir().exists())
        return file.absolutePath();
    return QDir::homePath();
}

QString Ask_First_Path(const QString &source, const QString &suffix, const QString &extension,
                       const QString &last_folder)
{
    // Only the last extension is cut: "a.b.mov" with "trim" and "mp4" gives "a.b-trim.mp4". An
    // empty source or one named ".mov" leaves no base, hence "video".
    QString base = QFileInfo(source).completeBaseName();
    if (base.isEmpty())
        base = QStringLiteral("video");
    const QString name = suffix.isEmpty() ? base : base + u'-' + suffix;
    return QDir(Ask_First_Folder(source, last_folder)).filePath(name + u'.' + extension);
}
