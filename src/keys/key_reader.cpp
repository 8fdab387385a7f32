#include "keys/key_reader.h"

#include "core/buffer.h"
#include "core/status.h"
#include "host/host.h"
#include "keys/key_macro.h"
#include "macro/tokens.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

namespace {

KeyCode upper_case_letter(KeyCode k) { return (k >= 'a' && k <= 'z') ? KeyCode(k - ('a' - 'A')) : k; }

// Stores a character read from the terminal while recording. The recording ends with
// a beep once full, or one entry early when that last entry would be the 0 of an
// extended key: a replay must never pair a lone 0 with whatever key follows it.
void record(uint16_t c, bool begins_extended_key) {
    if (begins_extended_key && key_macro_next - key_macro == KEY_MACRO_LIMIT - 1) {
        key_macro_state = MACRO_STOPPED;
        terminal.beep();
        return;
    }
    *key_macro_next++ = c;
    key_macro_end = key_macro_next;
    if (key_macro_next - key_macro >= KEY_MACRO_LIMIT) {
        key_macro_state = MACRO_STOPPED;
        terminal.beep();
    }
}

}  // namespace

uint16_t read_raw_key() {
    if (key_macro_state == MACRO_PLAYING) {
        // Every step of a replay, as a key read would, takes up the session's end.
        host::safe_point();
        if (key_macro_next < key_macro_end) return *key_macro_next++;
        --key_macro_repeat;
        if (key_macro_repeat >= 1 && key_macro_end > key_macro) {
            key_macro_next = key_macro;
            return *key_macro_next++;
        }
        key_macro_state = MACRO_STOPPED;
        update_display(FALSE);
    }
    // Through the record at every read: the incremental search swaps this slot to
    // hand a key back.
    uint16_t c = uint16_t(terminal.get_char() & 0xFF);
    last_key = c;
    bool begins_extended_key = c == 0 && !scan_code_due;
    scan_code_due = begins_extended_key;
    if (key_macro_state == MACRO_RECORDING) record(c, begins_extended_key);
    return c;
}

KeyCode read_one_key() {
    uint16_t c = read_raw_key();
    if (c != 0) return key_code_of_char(c);
    return key_code_of_scan_code(read_raw_key());
}

KeyCode read_command_key() {
    KeyCode c = read_one_key();
    if (c == meta_key) {
        KeyCode k = upper_case_letter(read_one_key());
        if (k == '[') return KeyCode(KEY_SPECIAL | read_one_key());
        return KeyCode(KEY_META | k);
    }
    if (c == ctlx_key) return KeyCode(KEY_CTLX | upper_case_letter(read_one_key()));
    return c;
}

KeyCode read_binding_key(int raw) {
    if (command_line_mode) {
        char text[STRING_SIZE];
        read_macro_argument(text);
        return key_text_to_code(text);
    }
    return raw ? read_one_key() : read_command_key();
}
