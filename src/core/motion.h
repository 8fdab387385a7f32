// Point motion in the current window: characters, lines with a goal column,
// paragraphs, pages, line numbers, and the mark.
#pragma once

#include <cstdint>

#include "core/line.h"

int forward_character(int f, int n);
int backward_character(int f, int n);
int beginning_of_line(int f, int n);
int end_of_line(int f, int n);
int beginning_of_file(int f, int n);
int end_of_file(int f, int n);
int next_line(int f, int n);
int previous_line(int f, int n);
int next_paragraph(int f, int n);
int previous_paragraph(int f, int n);
int next_page(int f, int n);
int previous_page(int f, int n);
// To line n (1 = the first), asked for without an argument.
int goto_line(int f, int n);
int set_mark(int f, int n);
int exchange_point_and_mark(int f, int n);

// The offset in line of the character that covers goal_column, or the line's length
// when the line is shorter.
int32_t offset_for_goal_column(const Line* line);
