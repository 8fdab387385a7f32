// Modes and colours of the current buffer and window, or the global ones new buffers
// and windows start with; and the commands that write the message line on request.
#pragma once

// Asks for a mode or colour name and adds or deletes it (add 1 / 0), for the current
// buffer and window or for what is created later (global 1 / 0).
int adjust_mode(int add, int global);

int add_mode(int f, int n);
int delete_mode(int f, int n);
int add_global_mode(int f, int n);
int delete_global_mode(int f, int n);
int clear_message_line(int f, int n);
int write_message(int f, int n);
