#include "Files.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

void Remove_File(const QString &path)
{
    QFile::remove(path);
}

bool Same_File(const QString &a, const QString &b)
{
    const QFileInfo fa(a), fb(b);
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}

bool Move_File(const QString &from, const QString &to, QString *error)
{
    if (!QFileInfo::exists(from)) {
        if (error)
            *error = QStringLiteral("%1 does not exist.").arg(from);
        return false;
    }
    if (Same_File(from, to))
        return true;
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    // rename() replaces an existing destination in one step.
    if (std::rename(source.constData(), target.constData()) == 0)
        return true;
    if (errno != EXDEV) {
        if (error)
            *error = QStringLiteral("%1 could not be moved to %2: %3")
                         .arg(from, to, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Across file systems: copy into a file of a new name beside the destination, then rename it
    // into place. A fixed name such as "<destination>.part" could be a file of the user's.
    QFile input(from);
    QSaveFile output(to);
    const auto failed = [&](const QString &why) {
        output.cancelWriting();
        if (error)
            *error = QStringLiteral("%1 could not be copied to %2: %3").arg(from, to, why);
        return false;
    };
    if (!input.open(QIODevice::ReadOnly))
        return failed(input.errorString());
    if (!output.open(QIODevice::WriteOnly))
        return failed(output.errorString());
    QByteArray chunk;
    while (!(chunk = input.read(1 << 20)).isEmpty()) {
        if (output.write(chunk) != chunk.size())
            return failed(output.errorString());
    }
    if (input.error() != QFileDevice::NoError)
        return failed(input.errorString());
    output.setPermissions(input.permissions());
    if (!output.commit()) {
        if (error)
            *error = QStringLiteral("%1 could not be written: %2").arg(to, output.errorString());
        return false;
    }
    QFile::remove(from);
    return true;
}
