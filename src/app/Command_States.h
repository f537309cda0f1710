#pragma once

#include <QString>
#include <QStringList>

// What the window can offer right now.
struct Window_Situation
{
    bool has_video = false; // a video is open and its length is known
    bool has_segments = false; // at least one segment is marked
    bool has_sound = false; // the open video has a sound track
    bool busy = false; // a command that starts work is running
};

// Whether the command of the action with this object name can be chosen now. Commands that need a video
// are off without one; commands that start work are off while another runs (they would be refused);
// the rest of the checks are left to each command's own alert. Unknown names stay enabled.
bool Command_Enabled(const QString &action_name, const Window_Situation &situation);

// The object names that Command_Enabled decides for, in menu order.
QStringList Stateful_Commands();
