#pragma once

// The in-process player's video decoders start a thread per core (16 at most), and with frame threading
// each holds pictures of its own: most of the player's memory, to show one paused picture or play at
// normal speed. Once the player's library is loaded, every decoder it makes from then on gets this many
// threads. False when the library or one of its functions is not there (nothing changes then).
bool Limit_Player_Decoder_Threads(int threads);
// How many decoders were given that limit so far.
int Limited_Player_Decoders();

// The player's pictures are freed by the threads that decoded them; the allocator keeps such memory for
// those threads, so each video opened after another left megabytes that were never given back. Pictures
// are then always mapped on their own (unmapped when freed), and what a player left is handed back once it
// is gone.
void Keep_Pictures_Out_Of_The_Heap();
void Return_Freed_Memory();
