// Start-up: the screen, the first buffers and window, the command-line arguments.
#pragma once

// Makes the named first buffer, "[List]" and the one window covering the screen; ends
// the program with status 1 when any of them cannot be had.
void create_first_buffer_and_window(const char* name);

// The program: opens the screen, takes the arguments in order and runs the command
// loop. Never returns.
[[noreturn]] void run_editor(int argc, char** argv);
