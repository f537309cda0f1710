#include "Files.h"

#include <QFile>
#include <QFileInfo>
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
    const QString part = to + QStringLiteral(".part");
    QFile::remove(part);
    if (!QFile::copy(from, part)) {
        QFile::remove(part);
        if (error)
            *error = QStringLiteral("%1 could not be copied to %2.").arg(from, to);
        return false;
    }
    if (std::rename(QFile::encodeName(part).constData(), target.constData()) != 0) {
        QFile::remove(part);
        if (error)
            *error = QStringLiteral("%1 could not be written: %2")
                         .arg(to, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    QFile::remove(from);
    return true;
}
