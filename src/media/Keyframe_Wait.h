#pragma once

#include "tools/Task.h"

#include <QPointer>

class Keyframe_Index;
class Window_Progress;

// Waits for a keyframe read under way to end, so that a command given at once cuts on the pictures the
// index reads rather than on an even rate; the sheet's Cancel ends the wait. True at once when no read is
// under way, else when it has ended (with or without a list); false when cancelled or the index went away
// meanwhile.
Task<bool> Keyframes_Read(QPointer<Keyframe_Index> index, QPointer<Window_Progress> sheet);
