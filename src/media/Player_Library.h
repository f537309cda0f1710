#pragma once

// The player's library (GStreamer) takes a tenth of a second or more to start and to load the plugins
// that read and decode a video, all on the window's thread when the first player is made. Started at
// launch on a thread of its own, that work is done (or under way) by the time a file is opened. Does
// nothing when the library is not there.
void Start_Player_Library_Early();
