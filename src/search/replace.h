// Replacing the search pattern by the replacement text after point, with or without a
// question at each match, and the one-step undo of the questions.
#pragma once

#include <cstdint>

int replace_string(int f, int n);
int query_replace_string(int f, int n);
// The loop of both commands; query asks at each match.
int run_replace(int query, int f, int n);

// Replaces the count characters after point (a line end counts one) by the length
// characters of text ('\n' a line end), leaving point after them. The text goes in
// before the old characters go, so that running out of memory changes nothing: what
// got in is taken out again.
int replace_at_point(int32_t count, const char* text, int32_t length);
