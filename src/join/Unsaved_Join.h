#pragma once

#include <QList>
#include <QString>

// A join's result is the user's work from the moment it opens for editing until it is saved or the user
// discards it. A marker file beside it says so ("<result>.unsaved-join", its first line the name its save
// panel offers), so that a copy that ended without asking (a signal, a crash, a session that would not
// wait) leaves it to the next start-up instead of to the removal of its work folder.

// The name the save panel offers: the first source's name without extension, "-joined", and the result's
// own extension ("clip.mov" joined into "concatenated-1.mpg" gives "clip-joined.mpg").
QString Joined_Save_Name(const QString &first_source, const QString &result);

QString Unsaved_Join_Marker_Path(const QString &result);
bool Write_Unsaved_Join_Marker(const QString &result, const QString &save_name);
void Remove_Unsaved_Join_Marker(const QString &result);

struct Kept_Join
{
    QString result; // the joined file
    QString save_name; // what its save panel offers
    qint64 bytes = 0;
};

// The marked results in a work folder and the folders in it (a join's own "join-N", a "recovered-N").
QList<Kept_Join> Kept_Joins_In(const QString &folder);

// Moves each marked result of a folder about to be removed, with its marker, into "recovered-N" folders of
// keep_into (N not yet taken); returns them at their new places. A result that cannot be moved is left
// where it is and not returned.
QList<Kept_Join> Move_Kept_Joins(const QString &folder, const QString &keep_into);
