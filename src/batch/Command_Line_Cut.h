#pragma once

// `kestrana --cut ...` without a window (see Batch_Plan.h): each saved output on standard output, each
// failure on standard error in one line; exit status 0 only when every output was written and checked.
int Run_Command_Line_Cut(int argc, char *argv[]);
