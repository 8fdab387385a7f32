/*
 * Turns keys into edits. Each turn runs the hook key, redraws, reads a key, collects any numeric
 * argument typed with it, and passes key, argument flag and count to execute_key, which calls the
 * bound function or inserts the character. The gather functions leave in c the first key that is
 * not part of the argument, and that key is the one executed. A command sets bits in
 * this_command_flags, which become last_command_flags when it ends, so the next command can tell
 * what came before it.
 */
#include "core/command_loop.h"

#include <cstring>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/c_mode.h"
#include "edit/columns.h"
#include "files/file_commands.h"
#include "keys/command_table.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/terminal_size.h"
#include "screen/virtual_screen.h"

namespace {

bool is_digit_key(KeyCode c) { return c >= '0' && c <= '9'; }

// Argument typed as meta followed by digits and '-'.
void gather_meta_argument(KeyCode& c, int& f, int16_t& n) {
    f = TRUE;
    n = 0;
    int16_t sign = 1;
    c = KeyCode(c & ~KEY_META);
    while (is_digit_key(c) || c == '-') {
        if (c == '-') {
            // A minus after another minus or after a nonzero number ends the argument and is
            // itself executed: meta-5 followed by '-' leaves c as '-' with n at 5.
            if (sign == -1 || n != 0) break;
            sign = -1;
        } else {
            n = int16_t(n * 10 + (c - '0'));
        }
        if (n == 0 && sign == -1) message_write("Arg:");
        else message_write("Arg: %d", int16_t(n * sign));
        c = read_command_key();
    }
    n = int16_t(n * sign);
}

// Argument typed as the universal-argument key followed by digits, '-' or itself.
void gather_universal_argument(KeyCode& c, int& f, int16_t& n) {
    f = TRUE;
    n = 4;
    int16_t sign = 0;
    message_write("Arg: 4");
    for (;;) {
        c = read_command_key();
        if (!(is_digit_key(c) || c == '-' || c == universal_argument_key)) break;
        if (c == universal_argument_key) {
            // Each repeat multiplies by four: 4, 16, 64 and on to 16384. The next product, 65536,
            // becomes 0 in 16 bits, so the two tests differ and the count restarts at 1.
            bool positive = n > 0;
            bool product_positive = int16_t(n * 4) > 0;
            n = positive == product_positive ? int16_t(n * 4) : int16_t(1);
        } else if (c == '-') {
            if (sign != 0) break;
            n = 0;
            sign = -1;
        } else {
            // The first digit replaces the count so far, so 2 after the initial 4 gives 2, not 42.
            if (sign == 0) {
                n = 0;
                sign = 1;
            }
            n = int16_t(n * 10 + (c - '0'));
        }
        int16_t shown = sign >= 0 ? n : (n != 0 ? int16_t(-n) : int16_t(-1));
        message_write("Arg: %d", shown);
    }
    // n stayed a magnitude while typing; a minus with no digits, or with zero, means -1.
    if (sign == -1) n = int16_t(-(n != 0 ? n : 1));
}

}  // namespace

void command_loop_turn() {
    // The hook passes through execute_key and would overwrite the flags; without restoring them, a
    // kill could not append to the kill before it.
    uint16_t kept_flags = last_command_flags;
    execute_key(COMMAND_HOOK_KEY, FALSE, 1);
    last_command_flags = kept_flags;
    update_display(FALSE);
    between_commands = true;
    KeyCode c = read_command_key();
    if (message_shown) {
        erase_message_line();
        update_display(FALSE);
    }
    int f = FALSE;
    int16_t n = 1;
    if ((c & KEY_META) && (is_digit_key(KeyCode(c & ~KEY_META)) || KeyCode(c & ~KEY_META) == '-'))
        gather_meta_argument(c, f, n);
    if (c == universal_argument_key) gather_universal_argument(c, f, n);
    between_commands = false;
    // Keys of a macro started in restricted mode are replayed on later turns, after the scope of
    // the command that started it has ended, so the restriction is raised again for each.
    RestrictedScope replayed(key_macro_state == MACRO_PLAYING && key_macro_restricted);
    execute_key(c, f, n);
}

void command_loop() {
    last_command_flags = 0;
    for (;;) command_loop_turn();
}

int execute_key(KeyCode c, int f, int n) {
    n = int16_t(n);
    if (const KeyBinding* binding = binding_for_key_code(c)) {
        this_command_flags = 0;
        RestrictedScope bound(binding->restricted);
        int status = binding->function(f, n);
        last_command_flags = this_command_flags;
        return status;
    }
    // The hook runs before the space goes in, and the space is then inserted wherever the hook
    // left point.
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
        // A tab is overwritten only at the last offset of its group of eight: with a tab at offset
        // 3, four typed characters push it to offset 7 and the fifth replaces it. At the end of a
        // line nothing is deleted, so lines are not joined.
        if (at < line->length && (line->char_at(at) != '\t' || at % 8 == 7))
            delete_chars(1, FALSE);
    }
    const bool c_mode = current_buffer->modes & MODE_CMODE;
    int status;
    if (c_mode && c == '}') status = c_mode_insert_brace(n, c);
    else if (c_mode && c == '#') status = c_mode_insert_pound();
    else status = insert_chars(n, c);
    if (c_mode && (c == ')' || c == ']' || c == '}')) flash_matching_fence(c);
    if (current_buffer->modes & MODE_ASAVE) {
        // Counts one per typed key, whatever n is, and restarts after the save whatever its
        // outcome.
        if (--autosave_countdown == 0) {
            update_screen(FALSE, 0);
            save_file_unasked();
            autosave_countdown = autosave_interval;
        }
    }
    last_command_flags = this_command_flags;
    return status;
}

