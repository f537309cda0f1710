#pragma once

#include <QString>

// Where a command that asks first offers to save: a name made from the source ("clip.mov" and "trim"
// give "clip-trim.mp4" for extension "mp4"), in the folder last saved to by such a command or, the
// first time, in the source's own folder. A folder that no longer exists is passed over.
QString Ask_First_Path(const QString &source, const QString &suffix, const QString &extension,
                       const QString &last_folder);
// The folder offered to a command that saves several files: the last one used, else the source's.
QString Ask_First_Folder(const QString &source, const QString &last_folder);
