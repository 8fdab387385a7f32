#include "core/command_loop.h"

#include <cstring>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/columns.h"
#include "keys/command_table.h"
#include "keys/key_macro.h"
#include "screen/message_line.h"
#include "screen/terminal.h"

int execute_key(KeyCode c, int f, int n) {
    n = int16_t(n);
    if (CommandFunction command = function_for_key_code(c)) {
        this_command_flags = 0;
        int status = command(f, n);
        last_command_flags = this_command_flags;
        return status;
    }
    if (c == ' ' && (current_buffer->modes & MODE_WRAP) && fill_column > 0 && n >= 0 &&
        current_column() > fill_column && !(current_buffer->modes & MODE_VIEW))
        execute_key(WRAP_HOOK_KEY, FALSE, 1);
    if (c < 0x20 || c > 0xFF) {
        terminal.beep();
        message_write("[Key not bound]");
        last_command_flags = 0;
        return FALSE;
    }
    if (n <= 0) {
        last_command_flags = 0;
        return n == 0 ? TRUE : FALSE;
    }
    this_command_flags = 0;
    if (current_buffer->modes & MODE_OVER) {
        Line* line = current_window->point_line;
        int32_t at = current_window->point_offset;
        if (at < line->length && (line->char_at(at) != '\t' || at % 8 == 7))
            delete_chars(1, FALSE);
    }
    int status = insert_chars(n, c);
    last_command_flags = this_command_flags;
    return status;
}

