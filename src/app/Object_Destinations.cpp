/*
 * Leads a destination from the user's choice through the checks to the move out of the work
 * folder. A folder export uses Choose_Destination_Folder before the work and Move_Into_Folder
 * after it; the two share m_Agreed_Replacements, so a file agreed to at the start is not asked
 * about again at the end. A single file takes Choose_Save_Path and then Keep_Work_File, which
 * Save_Work_File joins with a space check between them. When a move fails the user is told, and
 * the file concerned stays in the work folder.
 */
#include "app/Object_Destinations.h"

#include "app/Destinations.h"
#include "app/Dialogs.h"
#include "app/Files.h"

#include "tools/Failure_Words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <sys/stat.h>

namespace {
// What the asking loops do next: Usable accepts the path, Choose_Again opens the panel once more,
// Give_Up returns an empty path as a cancelled panel does.
enum class Answer { Usable, Choose_Again, Give_Up };

// A refused destination is explained; the user may choose again.
Answer Refusal_Answer(Dialogs &dialogs, const Destination_Check &check)
{
    // An empty refusal is the sign that the destination passed its check; no alert appears then.
    if (check.refusal.isEmpty())
        return Answer::Usable;
    return dialogs.Alert(check.refusal, check.refusal_detail,
                         {QStringLiteral("Choose Again"), QStringLiteral("Cancel")})
            == 0
        ? Answer::Choose_Again
        : Answer::Give_Up;
}

// Keeps the first of equal paths and drops empty ones: "a", "", "b", "a" becomes "a", "b". Paths
// are compared as text, so two spellings of one file both stay.
QStringList Without_Repeats(const QStringList &files)
{
    QStringList kept;
    for (const QString &file : files) {
        if (!file.isEmpty() && !kept.contains(file))
            kept << file;
    }
    return kept;
}
} // namespace

Object_Destinations::Object_Destinations(Destination_Needs needs)
    : m_needs(std::move(needs))
{ }

bool Object_Destinations::Inside_Work_Folder(const QString &path) const
{
    const QStringList folders = m_needs.work_folders();
    return std::any_of(folders.begin(), folders.end(),
                       [&](const QString &folder) { return Path_Inside_Folder(path, folder); });
}

Destination_Check Object_Destinations::Check_Folder(const QString &folder, const QStringList &names) const
{
    return Check_Folder_Destination(folder, names, Inside_Work_Folder(folder),
                                    Without_Repeats(m_needs.edited_files()));
}

QString Object_Destinations::Choose_Destination_Folder(const QString &message, const QStringList &names,
                                                       const QString &start)
{
    // Agreement holds for one choice of folder. Without this, a yes given for an earlier export
    // would let a later one replace files unasked.
    m_Agreed_Replacements.clear();
    for (;;) {
        // Lives until the end of this round, so it also covers the refusal alert and the replace
        // question. Each new round takes a fresh one.
        const std::shared_ptr<void> asking = m_needs.asking(QStringLiteral("choose a folder for the files"));
        const QString folder = start.isEmpty() ? m_needs.dialogs().Choose_Folder(message)
                                               : m_needs.dialogs().Choose_Folder_From(message, start);
        if (folder.isEmpty())
            return QString();
        const Destination_Check check = Check_Folder(folder, names);
        const Answer answer = Refusal_Answer(m_needs.dialogs(), check);
        if (answer == Answer::Choose_Again)
            continue;
        if (answer == Answer::Give_Up)
            return QString();
        // Declining to replace ends the whole choice, whereas a refused folder can lead back to
        // the panel.
        if (!Agree_To_Replace(folder, check.replaced))
            return QString();
        return folder;
    }
}

bool Object_Destinations::Agree_To_Replace(const QString &folder, const QStringList &names)
{
    // Only what the user has not yet agreed to is asked about, by name.
    QStringList asked;
    for (const QString &name : names) {
        if (!m_Agreed_Replacements.contains(QDir(folder).absoluteFilePath(name)))
            asked << name;
    }
    if (asked.isEmpty())
        return true;
    if (m_needs.dialogs().Alert(Replace_Question(asked.size()), Replace_Detail(folder, asked),
                                {QStringLiteral("Replace"), QStringLiteral("Cancel")})
        != 0)
        return false;
    for (const QString &name : asked)
        m_Agreed_Replacements << QDir(folder).absoluteFilePath(name);
    return true;
}

// Repeats the panel until the path is usable or the user stops; a refused path is not carried
// over, and the same initial name is offered again.
QString Object_Destinations::Choose_Save_Path(const QString &title, const QString &initial_name)
{
    for (;;) {
        const std::shared_ptr<void> asking = m_needs.asking(QStringLiteral("choose where to save the file"));
        const QString chosen = m_needs.dialogs().Save_Path(title, initial_name);
        if (chosen.isEmpty())
            return QString();
        const Answer answer =
            Refusal_Answer(m_needs.dialogs(), Check_File_Destination(chosen, Inside_Work_Folder(chosen)));
        if (answer == Answer::Usable)
            return chosen;
        if (answer == Answer::Give_Up)
            return QString();
    }
}

bool Object_Destinations::Save_Work_File(const QString &path, const QString &title, QString *saved_path)
{
    const QString chosen = Choose_Save_Path(title, QFileInfo(path).fileName());
    if (chosen.isEmpty())
        return false;
    // A copy to another disk needs the whole size there; a rename on the same disk needs none.
    if (const QString shortfall = Copy_Space_Shortfall({path}, QFileInfo(chosen).absolutePath());
        !shortfall.isEmpty()) {
        Say_Not_Saved(shortfall, path);
        return false;
    }
    if (!Keep_Work_File(path, chosen))
        return false;
    // Set only after the move has succeeded; after a cancel or failure the caller's string is
    // unchanged.
    if (saved_path)
        *saved_path = chosen;
    return true;
}

// Replaces an existing target, since Move_File is left at its default; the path must therefore
// come from a panel that has already asked.
bool Object_Destinations::Keep_Work_File(const QString &path, const QString &target)
{
    QString error;
    // The move's own sentence names both files and the system's reason; ffmpeg's "FILE: reason" reading
    // would take its whole first half for a file name.
    if (Move_File(path, target, &error))
        return true;
    Say_Not_Saved(error, path);
    return false;
}

void Object_Destinations::Say_Not_Saved(const QString &why, const QString &work_file)
{
    m_needs.dialogs().Alert(QStringLiteral("The file could not be saved."),
                            QStringLiteral("%1\n\nIt is still in the work folder: %2")
                                .arg(why, QDir::toNativeSeparators(work_file)),
                            {QStringLiteral("Close")});
}

// Settles the folder's rules, the replacements and the space before the first file moves, so that
// a foreseeable obstacle leaves the whole set together in the work folder.
bool Object_Destinations::Move_Into_Folder(const QStringList &paths, const QString &folder,
                                           const QString &command)
{
    const auto not_moved = [&](const QString &why) {
        // Reads the first path with value(), which tolerates an empty list.
        m_needs.dialogs().Alert(command,
                                QStringLiteral("%1\n\nThe files are still in the work folder: %2")
                                    .arg(why, QDir::toNativeSeparators(QFileInfo(paths.value(0)).path())),
                                {QStringLiteral("Close")});
        return false;
    };
    // The folder was checked when it was chosen; what cannot be undone is checked again here.
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    const Destination_Check check = Check_Folder(folder, names);
    if (!check.refusal.isEmpty())
        return not_moved(QStringLiteral("%1 %2").arg(check.refusal, check.refusal_detail));
    // Files that appeared in the folder while the command ran are the user's too.
    if (!Agree_To_Replace(folder, check.replaced))
        return not_moved(QStringLiteral("Nothing was saved in %1.").arg(QDir::toNativeSeparators(folder)));
    if (const QString shortfall = Copy_Space_Shortfall(paths, folder); !shortfall.isEmpty())
        return not_moved(shortfall);
    // Files move one at a time and the first failure stops the loop. If the second of three fails,
    // the first is already in the folder and the other two remain in the work folder.
    for (const QString &path : paths) {
        QString error;
        const QString target = QDir(folder).absoluteFilePath(QFileInfo(path).fileName());
        // Replacing is allowed only for paths agreed to. A file that turns up after the question
        // makes the move fail instead of being overwritten. The target has to be spelled as in
        // Agree_To_Replace, or the lookup would miss it.
        if (!Move_File(path, target, &error, m_Agreed_Replacements.contains(target))) {
            m_needs.dialogs().Alert(
                command, QStringLiteral("%1\n\nThe file is still in the work folder: %2").arg(error, path),
                {QStringLiteral("Close")});
            return false;
        }
    }
    return true;
}

// Only the first path's device is compared with the folder's, so the paths have to share one file
// system. Equal devices mean a rename, which needs no room. If either cannot be examined, no
// shortfall is claimed and the move itself reports the trouble.
QString Object_Destinations::Copy_Space_Shortfall(const QStringList &paths, const QString &folder) const
{
    struct stat from, to;
    if (paths.isEmpty() || ::stat(QFile::encodeName(paths.first()).constData(), &from) != 0
        || ::stat(QFile::encodeName(folder).constData(), &to) != 0 || from.st_dev == to.st_dev)
        return QString();
    // Files about to be replaced are not deducted, because a copy is completed beside the old file
    // before it takes its place.
    qint64 needed = 0;
    for (const QString &path : paths)
        needed += QFileInfo(path).size();
    return Space_Shortfall(folder, m_needs.free_bytes(folder), needed);
}
