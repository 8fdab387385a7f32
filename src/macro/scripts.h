// Command lines and scripts: a command line is an optional count, a command name and
// the answers to the command's prompts; a script is a buffer of command lines,
// comments, labels and directives, with conditions, jumps and while loops.
#pragma once

#include <cstdint>

#include "core/buffer.h"

// Open !if levels being skipped; 0 while lines are executed.
extern int16_t skip_level;
// The label of the last !goto.
extern char goto_label[STRING_SIZE];
// Storing mode: script lines go into macro_store_buffer instead of being executed,
// until an !endm line.
extern bool storing_macro;
extern Buffer* macro_store_buffer;
extern char macro_store_name[];  // its name when storing began
// Storing mode on, into that buffer.
void store_into(Buffer* b);
// The status of the last command called from a command line ($status).
extern int16_t command_status;

// One !while or !break line of a running script and the !endwhile that closes its
// loop. A run works on its own copy of the buffer's lines, so that commands which
// change the buffer cannot pull lines from under it; lines are counted from 0 there.
inline constexpr int16_t LOOP_WHILE = 1;
inline constexpr int16_t LOOP_BREAK = 2;
struct LoopRecord {
    int32_t while_line;
    int32_t endwhile_line;
    int16_t kind;
    LoopRecord* next;
};

// Test hook, null in the editor: asked before each script line is carried out; a
// false answer ends every running script as failed (a fuzzer's step budget).
extern bool (*script_line_hook)();

// Executes one command line.
int run_command_line(const char* text);
// Runs the lines of a buffer as a script: TRUE at its end or at !return, otherwise
// the failing command line's status, or FALSE after an error message.
int run_script_buffer(Buffer* b);
void free_loop_records(LoopRecord* first);

int execute_command_line(int f, int n);
int execute_named_command(int f, int n);

void reset_scripts();
