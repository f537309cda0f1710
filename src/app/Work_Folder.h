#pragma once

#include <QString>
#include <QStringList>

// "<documents>/Kestrana": the folder that holds every intermediate file.
QString Work_Folder_Path(const QString &documents_folder);

// True when something exists at the path (a plain file counts) or the folder could be made.
bool Ensure_Work_Folder(const QString &path);

// Deletes everything inside the folder, deepest last, never following a symbolic link out of it:
// a link is removed, not what it points to. Returns one "oops: ..." line per failed removal.
QStringList RemoveAllContentInFolder(const QString &folder);
