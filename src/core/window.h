// Windows and the window list.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/line.h"

struct Window {
    Window* next;  // the window below; null for the bottom one
    Buffer* buffer;
    Line* top_line;
    Line* point_line;  // the header line when point is at the end of the buffer
    int32_t point_offset;
    Line* mark_line;  // null = no mark
    int32_t mark_offset;
    int8_t top_row;
    int8_t rows;       // text rows, the mode line not counted
    int8_t force_row;  // target row of point when reframed; 0 = the middle
    uint8_t update_flags;
    uint8_t fg_color;
    uint8_t bg_color;
};

extern Window* window_list_head;
extern Window* current_window;

// Runs f on every window of the list, top first.
template <typename F>
void for_each_window(F f) {
    for (Window* w = window_list_head; w; w = w->next) f(w);
}
