#include "core/startup.h"

#include "core/buffer_list.h"
#include "core/editor_state.h"
#include "core/heap.h"
#include "core/window.h"
#include "host/host.h"
#include "screen/terminal.h"

void start_editor_session() {
    terminal.open();
    terminal.open_keyboard();
    terminal.set_reverse(0);
    Buffer* main_buffer = find_buffer("main", 1, 0);
    list_buffer = find_buffer("[List]", 1, BUFFER_INVISIBLE);
    Window* w = heap_new<Window>();
    if (!main_buffer || !list_buffer || !w) host::current().exit_program(1);
    current_buffer = main_buffer;
    window_list_head = current_window = w;
    w->buffer = main_buffer;
    main_buffer->window_count = 1;
    w->top_line = w->point_line = main_buffer->header;
    w->top_row = 0;
    w->rows = int8_t(terminal.last_row - 1);
    w->fg_color = global_fg_color;
    w->bg_color = global_bg_color;
}
