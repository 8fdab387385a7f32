#include "screen/terminal.h"

#include "host/host.h"
#include "screen/pc_display.h"
#include "screen/terminal_size.h"

int16_t physical_row = 1000;
int16_t physical_col = 1000;

static constexpr Terminal initial_terminal = {
    49, 49, 80, 80, 8, 64, 200,
    pc_open, pc_close, pc_open_keyboard, pc_close_keyboard, console_get_char,
    pc_put_char, console_flush, pc_move_cursor, pc_erase_to_eol, pc_erase_page, pc_beep,
    pc_set_reverse, pc_change_resolution, pc_set_foreground, pc_set_background,
};

Terminal terminal = initial_terminal;

void console_open() {
    physical_row = 999;
    physical_col = 999;
}

void console_close() {}

// The host shows what was written whenever the editor waits for or tests for a key;
// a flush makes it visible now.
void console_flush() { host::current().present(); }

// A terminal that changed size while a key was awaited is followed at once, and the
// key is awaited on the new screen.
int console_get_char() {
    for (;;) {
        int byte = host::current().read_key_byte();
        if (byte != host::TERMINAL_RESIZED) return byte & 0xFF;
        follow_terminal_size();
    }
}

int console_key_waiting() { return host::current().key_waiting() ? 1 : 0; }

void reset_terminal() {
    terminal = initial_terminal;
    between_commands = false;
    physical_row = 1000;
    physical_col = 1000;
}
