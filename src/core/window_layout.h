// The window layout: splitting, removing and resizing the windows that tile the
// screen above the message line.
#pragma once

#include <cstdint>

#include "core/window.h"

int split_current_window(int f, int n);
int delete_window(int f, int n);
int delete_other_windows(int f, int n);
int grow_window(int f, int n);
int shrink_window(int f, int n);
int resize_window(int f, int n);

// A window leaves the screen: its buffer keeps point and mark when no other window
// shows it, then the record is freed. The caller has unlinked it.
void release_window(Window* w);

// A top line moved back k lines stops at the buffer's first line; moved forward it
// may land on the header line.
Line* lines_back(const Buffer* b, Line* line, int32_t k);
Line* lines_forward(const Buffer* b, Line* line, int32_t k);
