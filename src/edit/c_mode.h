// CMODE, for program text: indentation that follows braces and '#' lines, and the
// matching of fences ( ), [ ] and { }.
#pragma once

#include <cstdint>

// Breaks the line, repeating the leading blanks and indenting once more after a '{'.
int c_mode_newline();
// Typed '}' and '#': after nothing but blanks, the brace outdents one step and the
// '#' goes to column 0.
int c_mode_insert_brace(int count, int ch);
int c_mode_insert_pound();
// Shows the partner of the closing fence just typed, when it is in the window.
int flash_matching_fence(int ch);

int goto_matching_fence(int f, int n);
