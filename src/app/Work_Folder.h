#pragma once

#include "join/Unsaved_Join.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

class QLockFile;

// "<documents>/Kestrana": the root that holds the work folder of every running copy.
QString Work_Folder_Path(const QString &documents_folder);

// Deletes everything inside the folder, deepest last, never following a symbolic link out of it:
// a link is removed, not what it points to. Returns one "oops: ..." line per failed removal.
QStringList RemoveAllContentInFolder(const QString &folder);

// Every running copy of the program has a work folder of its own inside one shared root, so
// that two copies started at once never empty or overwrite each other's files:
//   <root>/<name>/      this copy's intermediate files
//   <root>/<name>.lock  its QLockFile, held for as long as the copy runs
// A lock left by a copy that has ended (the process ends with _exit, so its lock stays) names a
// process that no longer runs; QLockFile sees it as stale, and the next start-up takes it over
// and removes that folder.
class Work_Folder
{
public:
    enum class State {
        Ready,
        Cannot_Create, // nothing was at the root and it could not be made
        Unusable, // something is at the root, but no folder of this copy's can be made in it
    };

    Work_Folder();
    ~Work_Folder();
    Work_Folder(const Work_Folder &) = delete;
    Work_Folder &operator=(const Work_Folder &) = delete;

    // Makes the root when nothing is there, makes and locks a new, empty folder of this copy's own, then
    // removes from the root whatever no running copy holds, except the unsaved join results (see
    // Unsaved_Join.h), which move into this copy's folder.
    State Take(const QString &root);

    // The shared root: every copy's work folder lies inside it, so nothing the user keeps may be
    // saved anywhere below it (the next start-up of any copy may remove it).
    QString Root() const { return m_root; }
    // This copy's own folder (empty until Take succeeds).
    QString Path() const { return m_path; }
    // For State::Unusable: what is wrong, in words, with the path.
    QString Problem() const { return m_problem; }
    // One "oops: ..." line per entry of the root that could not be removed.
    QStringList Failures() const { return m_failures; }
    // Join results that copies which ended without asking left unsaved; now in this copy's folder.
    QList<Kept_Join> Kept_Joins() const { return m_kept; }

    // Removes every entry of the root that no running copy holds, without following links. With keep_into,
    // the unsaved join results of those entries move there first (into *kept).
    static QStringList Remove_Unheld(const QString &root, const QString &keep_into = QString(),
                                     QList<Kept_Join> *kept = nullptr);

private:
    QString m_root;
    QString m_path;
    QString m_problem;
    QStringList m_failures;
    QList<Kept_Join> m_kept;
    std::unique_ptr<QLockFile> m_lock;
};
