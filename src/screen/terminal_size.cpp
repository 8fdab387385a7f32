#include "screen/terminal_size.h"

#include "core/screen_size.h"
#include "core/status.h"
#include "core/window.h"
#include "screen/kept_message_line.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

namespace {

int clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

}  // namespace

void follow_terminal_size() {
    // An open prompt is asked again on the new message line, its reply so far with it.
    KeptMessageLine line = keep_message_line();
    message_outlives_repaint = false;
    change_screen_size(TRUE, clamp(pc_read_bios_rows(), 3, terminal.max_last_row + 1));
    change_screen_width(TRUE, clamp(pc_read_bios_columns(), 10, terminal.max_columns));
    if (window_list_head) update_display(TRUE);
    show_kept_message_line(line);
}
