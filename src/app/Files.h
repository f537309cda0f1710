#pragma once

#include <QString>

// Deletes a file before a program writes it again; errors are ignored.
void Remove_File(const QString &path);

bool Same_File(const QString &a, const QString &b);

// Moves a finished file to where the user chose. The file's own path is left alone; across file
// systems it is copied beside the destination under a name no file has yet, renamed into place,
// and only then removed.
// On failure the source stays where it was and `error` says why.
// Without `replace` an existing destination is never replaced, not even one that appears while the
// move runs: the last step fails instead (renameat2 with RENAME_NOREPLACE, or link where that is
// not supported).
bool Move_File(const QString &from, const QString &to, QString *error, bool replace = true);

// Puts an exact copy of a finished file where the user chose and keeps the original: a second name for
// the same bytes on one file system, else a copy made under a new name beside the destination and put into
// place. An existing destination is replaced (the save panel has asked).
bool Copy_File_Exactly(const QString &from, const QString &to, QString *error);
