/*
 * Judges a destination before an export writes to it, and words the refusals and the question
 * about replacing. Check_Folder_Destination passes the names through Existing_Targets and stops at
 * the first one that must not be replaced; the others gather in the list of replaced names. The
 * functions only read the file system, so the answer describes the moment of the check, and a file
 * can still appear before the export writes.
 */
#include "Destinations.h"

#include "app/Files.h"

#include <QDir>
#include <QFileInfo>

namespace {

// The canonical form of a path that may not exist yet: its deepest existing ancestor resolved,
// the rest appended.
QString Resolved(const QString &path)
{
    QString head = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    QStringList tail;
    // Walks up until something exists and keeps the names passed on the way. If only /a/link of
    // /a/link/new/x.mp4 exists and it leads to /b, the tail becomes new, x.mp4 and the result is
    // /b/new/x.mp4.
    while (!QFileInfo::exists(head)) {
        const QFileInfo info(head);
        // The root is its own parent, so without this stop the loop could run forever.
        if (info.path() == head)
            break;
        tail.prepend(info.fileName());
        head = info.path();
    }
    const QString canonical = QFileInfo(head).canonicalFilePath();
    // canonicalFilePath gives an empty string for a path that does not exist; the cleaned absolute
    // path is then kept.
    if (!canonical.isEmpty())
        head = canonical;
    return tail.isEmpty() ? head : QDir::cleanPath(head + u'/' + tail.join(u'/'));
}

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace

bool Path_Inside_Folder(const QString &path, const QString &folder)
{
    if (path.isEmpty() || folder.isEmpty())
        return false;
    const QString p = Resolved(path), f = Resolved(folder);
    // The added slash keeps siblings apart: /work2/a is not inside /work, though it starts with
    // the same letters. The root already ends in a slash and must not get a second one.
    return p == f || p.startsWith(f.endsWith(u'/') ? f : f + u'/');
}

QStringList Existing_Targets(const QString &folder, const QStringList &names)
{
    QStringList existing;
    const QDir dir(folder);
    for (const QString &name : names) {
        const QFileInfo info(dir.filePath(name));
        // exists() follows links and is false for a link whose target is gone, yet the name is
        // taken, so links are tested separately.
        if (info.exists() || info.isSymLink())
            existing << name;
    }
    return existing;
}

Destination_Check Check_Folder_Destination(const QString &folder, const QStringList &names,
                                           bool inside_work_folder, const QStringList &edited_files)
{
    Destination_Check check;
    if (inside_work_folder) {
        check.refusal = QStringLiteral("Your files cannot be saved in Kestrana's work folder.");
        check.refusal_detail = QStringLiteral("%1 is inside Kestrana's work folder, which is emptied when "
                                              "Kestrana starts. Choose another folder.")
                                   .arg(Shown(folder));
        return check;
    }
    const QDir dir(folder);
    for (const QString &name : Existing_Targets(folder, names)) {
        const QString target = dir.filePath(name);
        for (const QString &edited : edited_files) {
            // For files that exist, Same_File compares canonical paths, so an edited video reached
            // through a link is recognised as well.
            if (!edited.isEmpty() && Same_File(target, edited)) {
                check.refusal = QStringLiteral("The video you are editing would be replaced.");
                check.refusal_detail = QStringLiteral("%1 in %2 is the video you are editing. Choose another "
                                                      "folder, or move the video elsewhere first.")
                                           .arg(name, Shown(folder));
                // Names gathered before this one are dropped, so a refusal does not come with a
                // list of files to replace.
                check.replaced.clear();
                return check;
            }
        }
        if (QFileInfo(target).isDir()) {
            check.refusal = QStringLiteral("A folder is in the way.");
            check.refusal_detail =
                QStringLiteral("%1 in %2 is a folder, so no file of that name can be saved there. Choose "
                               "another folder.")
                    .arg(name, Shown(folder));
            check.replaced.clear();
            return check;
        }
        check.replaced << name;
    }
    return check;
}

Destination_Check Check_File_Destination(const QString &path, bool inside_work_folder)
{
    Destination_Check check;
    if (inside_work_folder) {
        check.refusal = QStringLiteral("Your files cannot be saved in Kestrana's work folder.");
        check.refusal_detail = QStringLiteral("%1 is inside Kestrana's work folder, which is emptied when "
                                              "Kestrana starts. Choose another place.")
                                   .arg(Shown(path));
    }
    return check;
}

QString Replace_Question(qsizetype count)
{
    return count == 1 ? QStringLiteral("Replace 1 existing file?")
                      : QStringLiteral("Replace %1 existing files?").arg(count);
}

QString Replace_Detail(const QString &folder, const QStringList &names)
{
    constexpr qsizetype shown = 10;
    // With 12 names, ten are listed and the last line says "and 2 more"; with ten or fewer, mid
    // returns them all.
    QStringList lines = names.mid(0, shown);
    if (names.size() > shown)
        lines << QStringLiteral("and %1 more").arg(names.size() - shown);
    return QStringLiteral("These files in %1 would be replaced:\n%2").arg(Shown(folder), lines.join(u'\n'));
}
