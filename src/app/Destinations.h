#pragma once

#include <QString>
#include <QStringList>

// Rules for where an export may put the user's files, shared by every command that saves.

// Whether a path is the folder itself or lies inside it; links are resolved as far as the path
// exists, so a new file under a link into the folder counts as inside.
bool Path_Inside_Folder(const QString &path, const QString &folder);

// The names among `names` that something in the folder already has (a file, a folder or a link).
QStringList Existing_Targets(const QString &folder, const QStringList &names);

struct Destination_Check
{
    QString refusal; // the alert's message when the destination cannot be used; empty when it can
    QString refusal_detail; // why, and what to do
    QStringList replaced; // names of files there that the export would replace
};

// A folder that is to receive files of these names. It is refused when it lies in the work
// folder (emptied at start-up), when one of the names would replace one of the edited files,
// or when a folder has one of the names; otherwise the check lists what would be replaced.
Destination_Check Check_Folder_Destination(const QString &folder, const QStringList &names,
                                           bool inside_work_folder, const QStringList &edited_files);

// A file chosen in a save panel: the panel has asked about replacing, so only the work folder is
// refused.
Destination_Check Check_File_Destination(const QString &path, bool inside_work_folder);

// "Replace 3 existing files?", and the list of them for the informative text.
QString Replace_Question(qsizetype count);
QString Replace_Detail(const QString &folder, const QStringList &names);
