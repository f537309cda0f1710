#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// The rules of File > Open Recent, newest first.

// What a stored list keeps: absolute paths of files that are still there, each once, at most `limit`.
QStringList Recent_Kept(const QStringList &stored, const std::function<bool(const QString &)> &is_file,
                        int limit);
// The list after a video opened: it moves to the top, and the oldest fall off past `limit`.
QStringList Recent_After_Opening(const QStringList &kept, const QString &absolute_path, int limit);
// A video in the work folder (a join's result) is not kept: the folder is emptied at every start.
bool Kept_As_Recent(const QString &path, const QString &work_folder);
// The menu entry of a path: its file name, with & shown as itself rather than as a mnemonic.
QString Recent_Menu_Text(const QString &path);
