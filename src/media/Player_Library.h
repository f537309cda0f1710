#pragma once

// The player's library (GStreamer) takes a tenth of a second or more to start and to load the plugins
// that read and decode a video, all on the window's thread when the first player is made. Started at
// launch on a thread of its own, that work is done (or under way) by the time a file is opened. Does
// nothing when the library is not there.
void Start_Player_Library_Early();

// Without a graphics processor, OpenGL is emulated on the processor (Mesa's llvmpipe): for the preview it
// brought 54 MB of LLVM, four threads and about 75 MB in all, and a slower first picture, and nothing
// the window's widgets need. Called before the application object: the X11 platform then draws with
// its raster engine. Leaves a choice the user made through QT_XCB_GL_INTEGRATION alone.
void Draw_Without_Emulated_Gl();
// Once the platform has chosen (after the application object is made): the programs Kestrana starts
// choose for themselves.
void Forget_Drawing_Choice();
