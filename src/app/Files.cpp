#include "Files.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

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

namespace {
// Puts `from` at `to` in one step. Without `replace` an existing `to` makes it fail with EEXIST.
int Place(const QByteArray &from, const QByteArray &to, bool replace)
{
    if (replace)
        return std::rename(from.constData(), to.constData());
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A file system without RENAME_NOREPLACE: link() also refuses an existing name.
    if (::link(from.constData(), to.constData()) == 0)
        return ::unlink(from.constData());
    if (errno == EEXIST || (errno != EPERM && errno != EOPNOTSUPP))
        return -1;
    // Neither (FAT): the narrowest check there is.
    if (QFileInfo::exists(QFile::decodeName(to)) || QFileInfo(QFile::decodeName(to)).isSymLink()) {
        errno = EEXIST;
        return -1;
    }
    return std::rename(from.constData(), to.constData());
}

QString Errno_Text(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}
} // namespace

bool Move_File(const QString &from, const QString &to, QString *error, bool replace)
{
    if (!QFileInfo::exists(from)) {
        if (error)
            *error = QStringLiteral("%1 does not exist.").arg(from);
        return false;
    }
    if (Same_File(from, to))
        return true;
    const QByteArray source = QFile::encodeName(from), target = QFile::encodeName(to);
    const auto appeared = [&] {
        if (error)
            *error = QStringLiteral("%1 appeared while Kestrana worked, and was not replaced.").arg(to);
        return false;
    };
    if (Place(source, target, replace) == 0)
        return true;
    if (errno == EEXIST)
        return appeared();
    if (errno != EXDEV) {
        if (error)
            *error = QStringLiteral("%1 could not be moved to %2: %3").arg(from, to, Errno_Text(errno));
        return false;
    }
    // Across file systems: copy into a file of a new name beside the destination, then put it into
    // place. A fixed name such as "<destination>.part" could be a file of the user's.
    QFile input(from);
    QTemporaryFile output(QFileInfo(to).absolutePath() + QStringLiteral("/.kestrana-XXXXXX"));
    const auto failed = [&](const QString &why) {
        output.remove();
        if (error)
            *error = QStringLiteral("%1 could not be copied to %2: %3").arg(from, to, why);
        return false;
    };
    if (!input.open(QIODevice::ReadOnly))
        return failed(input.errorString());
    if (!output.open())
        return failed(output.errorString());
    QByteArray chunk;
    while (!(chunk = input.read(1 << 20)).isEmpty()) {
        if (output.write(chunk) != chunk.size())
            return failed(output.errorString());
    }
    if (input.error() != QFileDevice::NoError)
        return failed(input.errorString());
    // A full disk may show only when the data reaches it.
    if (!output.flush() || ::fsync(output.handle()) != 0)
        return failed(output.error() != QFileDevice::NoError ? output.errorString() : Errno_Text(errno));
    output.setPermissions(input.permissions());
    output.close();
    if (Place(QFile::encodeName(output.fileName()), target, replace) != 0) {
        const int why = errno;
        output.remove();
        if (why == EEXIST)
            return appeared();
        if (error)
            *error = QStringLiteral("%1 could not be written: %2").arg(to, Errno_Text(why));
        return false;
    }
    output.setAutoRemove(false);
    QFile::remove(from);
    return true;
}

bool Copy_File_Exactly(const QString &from, const QString &to, QString *error)
{
    if (!QFileInfo::exists(from)) {
        if (error)
            *error = QStringLiteral("%1 does not exist.").arg(from);
        return false;
    }
    if (Same_File(from, to))
        return true;
    QTemporaryFile spare(QFileInfo(to).absolutePath() + QStringLiteral("/.kestrana-XXXXXX"));
    if (!spare.open()) {
        if (error)
            *error = QStringLiteral("%1 could not be written: %2").arg(to, spare.errorString());
        return false;
    }
    spare.close();
    const QByteArray spare_name = QFile::encodeName(spare.fileName()), target = QFile::encodeName(to);
    ::unlink(spare_name.constData());
    // On one file system a second name for the same bytes costs nothing, however large the file.
    bool made = ::link(QFile::encodeName(from).constData(), spare_name.constData()) == 0;
    if (!made && QFile::copy(from, spare.fileName())) {
        QFile copy(spare.fileName());
        // A full disk may show only when the data reaches it.
        made = copy.open(QIODevice::ReadWrite) && ::fsync(copy.handle()) == 0;
    }
    if (!made || Place(spare_name, target, true) != 0) {
        const int why = errno;
        ::unlink(spare_name.constData());
        if (error)
            *error = QStringLiteral("%1 could not be copied to %2: %3").arg(from, to, Errno_Text(why));
        return false;
    }
    // A destination that is already a name of the same file leaves the spare name behind.
    ::unlink(spare_name.constData());
    return true;
}
