// Command status, the result of every command and of most operations.
#pragma once

#include <cstdint>

inline constexpr int FALSE = 0;    // failed
inline constexpr int TRUE = 1;     // done
inline constexpr int ABORTED = 2;  // the user aborted at a prompt, or abort-command ran

// Every command: (argument given, count) -> command status.
using CommandFunction = int (*)(int f, int n);

// The count handed to a command's twin that runs in the opposite direction. -n for
// every count but -32768, whose negation does not fit and would make the two twins
// call each other for ever; it gives 32767.
constexpr int16_t opposite_count(int16_t n) { return n == INT16_MIN ? INT16_MAX : int16_t(-n); }
