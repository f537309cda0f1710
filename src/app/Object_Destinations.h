#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Dialogs;
struct Destination_Check;

// What the destinations read of the program each time they ask, for it changes in between: another video
// is opened, a batch answers for the user.
struct Destination_Needs
{
    std::function<Dialogs &()> dialogs; // the ones that answer now
    // Emptied at a start-up of any copy, so nothing of the user's may be saved there.
    std::function<QStringList()> work_folders;
    std::function<QStringList()> edited_files; // the opened video and the copy prepared from it
    std::function<qint64(const QString &folder)> free_bytes;
    // Held while a panel waits for the user, so that the status bar says what is asked.
    std::function<std::shared_ptr<void>(const QString &question)> asking;
};

// Where the user's files are saved, in the window: the panels, the refusals (their rules are in
// Destinations.h), the replace question and the moves out of the work folder. Every export that saves
// passes here, so the rules live in one place: nothing is saved inside the work folder, the edited video
// is never replaced by a folder export, and existing files are replaced only when the user says so. The
// controller holds it.
class Object_Destinations
{
public:
    explicit Object_Destinations(Destination_Needs needs);

    Dialogs &dialogs() const { return m_needs.dialogs(); }
    // Whether a path lies in the work folder of any running copy.
    bool Inside_Work_Folder(const QString &path) const;

    // A path from the save panel that may receive a file of the user's (never the work folder); empty:
    // cancelled.
    QString Choose_Save_Path(const QString &title, const QString &initial_name);
    // Saves a finished work file where the user picks; false when cancelled or failed (said).
    bool Save_Work_File(const QString &path, const QString &title, QString *saved_path);
    // Moves a finished work file to the path chosen for it; false when that failed (said).
    bool Keep_Work_File(const QString &path, const QString &target);
    // "The file could not be saved.", why, and that the work file is still where it was.
    void Say_Not_Saved(const QString &why, const QString &work_file);

    // Asks for a folder that is to receive files of these names, until one may; empty: cancelled.
    QString Choose_Destination_Folder(const QString &message, const QStringList &names,
                                      const QString &start = QString());
    // The finished files into the chosen folder; false when one could not go there (said, as `command`'s
    // failure).
    bool Move_Into_Folder(const QStringList &paths, const QString &folder, const QString &command);
    // Asks "Replace N existing files?" about those of `names` in the folder the user has not yet agreed to
    // replace since the folder was chosen; true when every one may be replaced.
    bool Agree_To_Replace(const QString &folder, const QStringList &names);

private:
    // The rules of Destinations.h for a folder that is to receive files of these names.
    Destination_Check Check_Folder(const QString &folder, const QStringList &names) const;
    // Not enough space in the folder for copies of these files from another disk, in words; empty when
    // they fit or are moved on the same disk.
    QString Copy_Space_Shortfall(const QStringList &paths, const QString &folder) const;

    Destination_Needs m_needs;
    QStringList m_Agreed_Replacements; // paths the user said may be replaced, since the last folder choice
};
