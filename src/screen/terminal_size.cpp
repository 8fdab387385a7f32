#include "screen/terminal_size.h"

#include <cstdio>

#include "core/buffer.h"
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

// "[Window closed: notes]", "[Windows closed: main, notes]": as far as the line holds.
void tell_closed_windows(const ClosedWindows& closed) {
    char names[96] = "";
    size_t used = 0;
    for (int i = 0; i < closed.buffer_count && used < sizeof names - 1; ++i) {
        int wrote = std::snprintf(names + used, sizeof names - used, "%s%s", i ? ", " : "", closed.buffers[i]->name);
        if (wrote > 0) used += size_t(wrote);
    }
    message_write(closed.count == 1 ? "[Window closed: %s]" : "[Windows closed: %s]", names);
}

}  // namespace

bool between_commands = false;

void follow_terminal_size() {
    // An open prompt is asked again on the new message line, its reply so far with it.
    KeptMessageLine line = keep_message_line();
    message_outlives_repaint = false;
    ClosedWindows closed;
    fit_screen_to_terminal(clamp(pc_read_bios_rows(), 3, terminal.max_last_row + 1), closed);
    change_screen_width(TRUE, clamp(pc_read_bios_columns(), 10, terminal.max_columns));
    // Between commands the news replaces an old message; a command's question or
    // prompt stays, as its answer is being typed.
    if (closed.count > 0 && between_commands) {
        line.kept = false;
        tell_closed_windows(closed);
    }
    if (window_list_head) update_display(TRUE);
    show_kept_message_line(line);
}
