// Word commands: motion, case, deletion, and the word wrap run past the fill column.
#pragma once

// Breaks the line at the last blank before point (the hook of WRAP mode).
int wrap_word(int f, int n);
int next_word(int f, int n);
int previous_word(int f, int n);
int case_word_upper(int f, int n);
int case_word_lower(int f, int n);
int case_word_capitalize(int f, int n);
int delete_next_word(int f, int n);
int delete_previous_word(int f, int n);
