// The command loop: keys to commands or to self-insertion; the exits, the keyboard
// macro commands and the refusals that other commands return through.
#pragma once

#include <cstdint>

#include "keys/key_codes.h"

[[noreturn]] void command_loop();
int execute_key(KeyCode c, int f, int n);
// One turn of the loop: hook, update, read a key with its numeric argument, execute.
void command_loop_turn();

int refuse_in_view_mode();
int refuse_when_restricted();
// Modes that would save or encipher the text by themselves, unasked: restricted mode
// may not turn them on. True when going from old to new modes turns one on while
// restricted; the refusal has been shown then.
bool refuse_modes_when_restricted(uint16_t old_modes, uint16_t new_modes);
char* copy_bounded_string(char* destination, const char* source, int n);

int quick_exit(int f, int n);
int exit_quelm(int f, int n);
int begin_macro(int f, int n);
int end_macro(int f, int n);
int execute_macro(int f, int n);
int abort_command(int f, int n);
int nop(int f, int n);
int meta_prefix(int f, int n);
int ctlx_prefix(int f, int n);
int universal_argument(int f, int n);
