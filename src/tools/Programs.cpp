/*
 * Looks for a helper program in two places relative to the application's folder before asking the
 * PATH, and builds the texts shown when it is absent. Program_Is_Present judges the two folder
 * candidates; findExecutable makes its own check.
 */
#include "Programs.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString Find_Program(const QString &name, const QString &application_dir)
{
    const QStringList candidates = {
        QDir(application_dir).filePath(name),
        QDir(application_dir).filePath(QStringLiteral("../libexec/kestrana/") + name),
    };
    for (const QString &candidate : candidates) {
        if (Program_Is_Present(candidate))
            return QDir::cleanPath(candidate);
    }
    const QString on_path = QStandardPaths::findExecutable(name);
    // An unresolved name comes back bare, so a non-empty result does not prove that the program
    // exists.
    return on_path.isEmpty() ? name : on_path;
}

bool Program_Is_Present(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

QString Missing_Program_Message(const QString &name)
{
    return QStringLiteral("The program \"%1\" is missing.").arg(name);
}

QString Missing_Program_Informative(const QString &name)
{
    return QStringLiteral("Kestrana needs %1 for this command but could not find it beside the application "
                          "or on the PATH. Install it and try again (Debian: sudo apt install ffmpeg webp).")
        .arg(name);
}
