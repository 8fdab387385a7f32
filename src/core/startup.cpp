#include "core/startup.h"

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/window.h"
#include "host/host.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

void create_first_buffer_and_window(const char* name) {
    Buffer* b = find_buffer(name, 1, 0);
    list_buffer = find_buffer("[List]", 1, BUFFER_INVISIBLE);
    Window* w = heap_new<Window>();
    if (!b || !list_buffer || !w) {
        heap_delete(w);
        host::exit_program(1);
    }
    current_buffer = b;
    window_list_head = current_window = w;
    w->next = nullptr;
    w->buffer = b;
    b->window_count = 1;
    w->top_line = w->point_line = b->header;
    w->point_offset = 0;
    w->mark_line = nullptr;
    w->mark_offset = 0;
    w->top_row = 0;
    w->rows = int8_t(terminal.last_row - 1);
    w->force_row = 0;
    w->fg_color = global_fg_color;
    w->bg_color = global_bg_color;
    w->update_flags = UPDATE_ALL | UPDATE_MODE_LINE;
}

void run_editor(int, char**) {
    reset_editor();  // the tables that start filled, such as the bindings
    open_virtual_screen();
    create_first_buffer_and_window("main");
    current_buffer->modes |= global_modes;
    command_loop();
}
