// The display-column rule: how far a character at a given column carries the cursor.
#pragma once

#include <cstdint>

// The column after showing character c at column: a TAB runs to the next multiple of
// 8, a control character or DEL takes two columns ('^' and a letter), every other
// character one.
constexpr int32_t advance_column(int32_t column, unsigned char c) {
    if (c == '\t') return (column | 7) + 1;
    if (c < 0x20 || c == 0x7F) return column + 2;
    return column + 1;
}

// Display column of point in the current window; 0 at a line start and at the end of
// the buffer.
int32_t current_column();
