// Incremental search: point follows the pattern while it is typed. The search is
// always literal, builds its pattern in search_pattern, and hands the control key that
// ended it back to the command loop through the terminal's get_char slot.
#pragma once

#include <cstdint>

#include "keys/key_codes.h"

inline constexpr int ISEARCH_KEYS = 256;

// The keys read by the running search, ended by a 0 entry (no key has code 0), so that
// a backspace can start again and replay all but the last of them.
extern KeyCode isearch_keys[ISEARCH_KEYS];
extern int16_t isearch_key_count;
// The next entry to replay; -1 while keys come from the keyboard.
extern int16_t isearch_replay_index;
// The character handed back to the command loop; -1 when none is pending. An extended
// key is handed back as its two characters, 0 and then its scan code, which waits in
// isearch_pushback_scan (-1 when none) while the 0 is pending.
extern int16_t isearch_pushback;
extern int16_t isearch_pushback_scan;
// The get_char operation that replay_pushed_key stands in for.
extern int (*saved_get_char)();

int incremental_search(int f, int n);
int reverse_incremental_search(int f, int n);

// Direction above 0 forward, below 0 reverse; 0 extends like a reverse search and
// searches again forwards. TRUE when the search ended normally, FALSE after ^G.
int run_incremental_search(int f, int direction);
int extend_match(int c, const char* pattern, int direction);
int search_again(const char* pattern, int direction);
int pattern_at_point(const char* pattern);
// Shows the prompt with the previous pattern; returns the column where the typed
// pattern is echoed.
int show_search_prompt(const char* prompt);
int echo_pattern_char(int c, int column);
KeyCode next_recorded_key();
void push_back_key(int c);
// Hands an extended key back: the command loop's next two raw reads give 0 and the
// scan code.
void push_back_extended_key(int scan_code);
int replay_pushed_key();

void reset_incremental_search();
