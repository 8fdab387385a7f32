// Moving between windows, scrolling a window or its neighbour, remembering a window,
// and asking the redisplay to reframe or repaint.
#pragma once

#include <cstdint>

#include "core/window.h"

extern Window* saved_window;

int redraw_display(int f, int n);
int clear_and_redraw(int f, int n);
int next_window(int f, int n);
int previous_window(int f, int n);
int move_window_down(int f, int n);
int move_window_up(int f, int n);
int scroll_next_down(int f, int n);
int scroll_next_up(int f, int n);
int save_window(int f, int n);
int restore_window(int f, int n);

// The row of point in the current window, counted from 1 ($cwline).
int16_t point_row_in_window();

void reset_window_navigation();
