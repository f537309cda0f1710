/*
 * Asks where output should go, checks the answer, and moves finished files there from the work
 * folder. The choosers ask again after a refused place until one is usable or the user gives up,
 * which they report as an empty path. Choose_Destination_Folder, Agree_To_Replace and
 * Move_Into_Folder share m_Agreed_Replacements: it is emptied at each new folder choice, filled as
 * the user agrees, and read again at the move, so that no file is asked about twice.
 */
#include "app/AppDelegate.h"

#include "app/Destinations.h"
#include "app/Files.h"

#include "tools/Failure_Words.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

// The output folder is tested as well as the work root, because it may lie elsewhere. While it is
// empty there is no folder to compare with.
bool AppDelegate::Inside_Work_Folder(const QString &path) const
{
    return Path_Inside_Folder(path, Work_Root())
        || (!s_Output_Folder.isEmpty() && Path_Inside_Folder(path, s_Output_Folder));
}

// The opened file and the video being edited can be the same path, which is then listed once.
// Empty paths are left out.
QStringList AppDelegate::Edited_Files() const
{
    QStringList files;
    for (const QString &file : {s_File_Path, sVideoFile}) {
        if (!file.isEmpty() && !files.contains(file))
            files << file;
    }
    return files;
}

namespace {
enum class Answer { Usable, Choose_Again, Give_Up };

// A refused destination is explained; the user may choose again.
Answer Refusal_Answer(Dialogs &dialogs, const Destination_Check &check)
{
    if (check.refusal.isEmpty())
        return Answer::Usable;
    // Button 0 is Choose Again; any other answer counts as giving up.
    return dialogs.Alert(check.refusal, check.refusal_detail,
                         {QStringLiteral("Choose Again"), QStringLiteral("Cancel")})
            == 0
        ? Answer::Choose_Again
        : Answer::Give_Up;
}
} // namespace

// Returns the folder, or an empty string when the user cancels, gives up on a refused folder or
// declines to replace files. The names are those the command is going to write, so clashes are
// settled before it starts.
QString AppDelegate::Choose_Destination_Folder(const QString &message, const QStringList &names,
                                              const QString &start)
{
    // Consent holds for one choice of folder only, so a later command has to ask anew.
    m_Agreed_Replacements.clear();
    for (;;) {
        const Asking_Scope asking(*this, QStringLiteral("choose a folder for the files"));
        const QString folder =
            start.isEmpty() ? dialogs().Choose_Folder(message) : dialogs().Choose_Folder_From(message, start);
        if (folder.isEmpty())
            return QString();
        const Destination_Check check =
            Check_Folder_Destination(folder, names, Inside_Work_Folder(folder), Edited_Files());
        const Answer answer = Refusal_Answer(dialogs(), check);
        if (answer == Answer::Choose_Again)
            continue;
        if (answer == Answer::Give_Up)
            return QString();
        // Declining to replace ends the choice, whereas a refused folder can be followed by
        // another one.
        if (!Agree_To_Replace(folder, check.replaced))
            return QString();
        return folder;
    }
}

bool AppDelegate::Agree_To_Replace(const QString &folder, const QStringList &names)
{
    // Only what the user has not yet agreed to is asked about, by name.
    QStringList asked;
    for (const QString &name : names) {
        // Agreements are kept as absolute paths, so agreeing to replace a.mp4 in one folder says
        // nothing about a.mp4 in another.
        if (!m_Agreed_Replacements.contains(QDir(folder).absoluteFilePath(name)))
            asked << name;
    }
    // With no clash, or with all of them agreed to, there is no question at all.
    if (asked.isEmpty())
        return true;
    if (dialogs().Alert(Replace_Question(asked.size()), Replace_Detail(folder, asked),
                        {QStringLiteral("Replace"), QStringLiteral("Cancel")})
        != 0)
        return false;
    // Recorded only after Replace was chosen, so names that were declined are asked about again
    // next time.
    for (const QString &name : asked)
        m_Agreed_Replacements << QDir(folder).absoluteFilePath(name);
    return true;
}

QString AppDelegate::Choose_Save_Path(const QString &title, const QString &initial_name)
{
    for (;;) {
        const Asking_Scope asking(*this, QStringLiteral("choose where to save the file"));
        const QString chosen = dialogs().Save_Path(title, initial_name);
        if (chosen.isEmpty())
            return QString();
        const Answer answer =
            Refusal_Answer(dialogs(), Check_File_Destination(chosen, Inside_Work_Folder(chosen)));
        if (answer == Answer::Usable)
            return chosen;
        if (answer == Answer::Give_Up)
            return QString();
    }
}

// Returns false without a message when no place was chosen, and after an alert when the move could
// not be made. saved_path may be null and is written only on success.
bool AppDelegate::Save_Work_File(const QString &path, const QString &title, QString *saved_path)
{
    const QString chosen = Choose_Save_Path(title, QFileInfo(path).fileName());
    if (chosen.isEmpty())
        return false;
    // Returns false itself, so that a failing step can explain and leave in one statement.
    const auto not_saved = [&](const QString &why) {
        dialogs().Alert(QStringLiteral("The file could not be saved."),
                        QStringLiteral("%1\n\nIt is still in the work folder: %2")
                            .arg(why, QDir::toNativeSeparators(path)),
                        {QStringLiteral("Close")});
        return false;
    };
    // A copy to another disk needs the whole size there; a rename on the same disk needs none.
    if (const QString shortfall = Copy_Space_Shortfall({path}, QFileInfo(chosen).absolutePath());
        !shortfall.isEmpty())
        return not_saved(shortfall);
    QString error;
    // The move's own sentence names both files and the system's reason; ffmpeg's "FILE: reason" reading
    // would take its whole first half for a file name.
    if (!Move_File(path, chosen, &error))
        return not_saved(error);
    if (saved_path)
        *saved_path = chosen;
    return true;
}

// Refusal, replacement and space are checked for the whole list before the first file moves. The
// moves then stop at the first failure, and files moved before it stay in the folder.
bool AppDelegate::Move_Into_Folder(const QStringList &paths, const QString &folder, const QString &command)
{
    // The folder was checked when it was chosen; what cannot be undone is checked again here.
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    // The names are taken from the work files, since each file keeps its name in the folder.
    const Destination_Check check =
        Check_Folder_Destination(folder, names, Inside_Work_Folder(folder), Edited_Files());
    if (!check.refusal.isEmpty()) {
        dialogs().Alert(command,
                        QStringLiteral("%1 %2\n\nThe files are still in the work folder: %3")
                            .arg(check.refusal, check.refusal_detail,
                                 QDir::toNativeSeparators(QFileInfo(paths.value(0)).path())),
                        {QStringLiteral("Close")});
        return false;
    }
    // Files that appeared in the folder while the command ran are the user's too.
    if (!Agree_To_Replace(folder, check.replaced)) {
        dialogs().Alert(
            command,
            QStringLiteral("Nothing was saved in %1.\n\nThe files are still in the work folder: %2")
                .arg(QDir::toNativeSeparators(folder),
                     QDir::toNativeSeparators(QFileInfo(paths.value(0)).path())),
            {QStringLiteral("Close")});
        return false;
    }
    if (const QString shortfall = Copy_Space_Shortfall(paths, folder); !shortfall.isEmpty()) {
        dialogs().Alert(command,
                        QStringLiteral("%1\n\nThe files are still in the work folder: %2")
                            .arg(shortfall, QDir::toNativeSeparators(QFileInfo(paths.value(0)).path())),
                        {QStringLiteral("Close")});
        return false;
    }
    for (const QString &path : paths) {
        QString error;
        // Built in the same way as the entries in Agree_To_Replace; a different form of the path
        // would not be found among them.
        const QString target = QDir(folder).absoluteFilePath(QFileInfo(path).fileName());
        // The last argument is true only for a target the user agreed to replace, so a file that
        // appears after the question is not covered by that consent.
        if (!Move_File(path, target, &error, m_Agreed_Replacements.contains(target))) {
            dialogs().Alert(command,
                            QStringLiteral("%1\n\nThe file is still in the work folder: %2").arg(error, path),
                            {QStringLiteral("Close")});
            return false;
        }
    }
    return true;
}

// Gives an empty string when there is nothing to complain of: no paths, the same disk, or a disk
// that cannot be determined.
QString AppDelegate::Copy_Space_Shortfall(const QStringList &paths, const QString &folder) const
{
    struct stat from, to;
    // Equal device numbers mean one file system, where a rename copies nothing. Only the first
    // path is looked at, so the paths must all lie on one disk.
    if (paths.isEmpty() || ::stat(QFile::encodeName(paths.first()).constData(), &from) != 0
        || ::stat(QFile::encodeName(folder).constData(), &to) != 0 || from.st_dev == to.st_dev)
        return QString();
    // The whole list is counted at once: three files of 2 GB need 6 GB, even if each would fit
    // alone.
    qint64 needed = 0;
    for (const QString &path : paths)
        needed += QFileInfo(path).size();
    return Space_Shortfall(folder, Free_Bytes(folder), needed);
}

// Saving over either the opened file or the video being edited counts, as the two can differ.
// Links and other spellings of a path are left to Same_File rather than to comparing text.
void AppDelegate::Reopen_If_Edited_Video_Replaced(const QString &saved)
{
    if (saved.isEmpty() || (!Same_File(saved, s_File_Path) && !Same_File(saved, sVideoFile)))
        return;
    // The timeline, segments and prepared files describe what was there before.
    OpenFile(s_File_Path);
}
