#include "screen/terminal_size.h"

#include "core/screen_size.h"
#include "core/status.h"
#include "core/window.h"
#include "core/window_layout.h"
#include "screen/kept_message_line.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

namespace {

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

bool between_commands = false;

void follow_terminal_size() {
    // An open prompt is asked again on the new message line, its reply so far with it.
    KeptMessageLine line = keep_message_line();
    message_outlives_repaint = false;
    int rows = clamp(pc_read_bios_rows(), 3, terminal.max_last_row + 1);
    // The window a command is asking in (a search, a replace, a prompt) keeps the
    // screen rather than go, so the command goes on with its own window and buffer.
    if (!between_commands && current_window && current_window->top_row > rows - 2) delete_other_windows(FALSE, 1);
    change_screen_size(TRUE, rows);
    change_screen_width(TRUE, clamp(pc_read_bios_columns(), 10, terminal.max_columns));
    if (window_list_head) update_display(TRUE);
    show_kept_message_line(line);
}
