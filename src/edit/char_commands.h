// Small editing commands on characters and lines at point, and the measures of point
// that other parts of the editor use: its line number and a move to a display column.
#pragma once

#include <cstdint>

// The 1-based number of point's line; the end of the buffer counts as the line after
// the last.
int32_t current_line_number();
// Moves point along its line to the display column; TRUE when the column was reached
// (a TAB may carry past it), FALSE when the line ended first.
int set_column(int32_t column);

int set_fill_column(int f, int n);
int buffer_position(int f, int n);
int transpose_characters(int f, int n);
int quote_character(int f, int n);
int open_line(int f, int n);
int newline(int f, int n);
int delete_blank_lines(int f, int n);
int delete_next_character(int f, int n);
int delete_previous_character(int f, int n);
int kill_to_end_of_line(int f, int n);
int insert_string(int f, int n);
