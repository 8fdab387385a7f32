/*
 * Holds the refusals, which report and return FALSE so a command can return them directly, and the
 * commands that move the keyboard macro between stopped, recording and playing. The macro commands
 * set only state and positions; no key is stored or replayed here.
 */
#include "core/command_loop.h"

#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "keys/key_macro.h"
#include "screen/message_line.h"
#include "screen/terminal.h"

int refuse_in_view_mode() {
    terminal.beep();
    message_write("[Key illegal in VIEW mode]");
    return FALSE;
}

int refuse_when_restricted() {
    terminal.beep();
    message_write("[That command is RESTRICTED]");
    return FALSE;
}

bool refuse_modes_when_restricted(uint16_t old_modes, uint16_t new_modes) {
    constexpr uint16_t unasked_writes = MODE_ASAVE | MODE_CRYPT;
    // Only bits that are off in the old modes and on in the new ones count, so keeping or turning
    // off such a mode is allowed.
    if (!restricted || !(new_modes & ~old_modes & unasked_writes)) return false;
    refuse_when_restricted();
    return true;
}

// The destination needs n + 1 bytes: with n of 3, "abcd" becomes "abc" with its terminator at
// index 3.
char* copy_bounded_string(char* destination, const char* source, int n) {
    int i = 0;
    for (; i < n && source[i]; ++i) destination[i] = source[i];
    destination[i] = '\0';
    return destination;
}

int begin_macro(int, int) {
    if (key_macro_state != MACRO_STOPPED) {
        message_write("%%Macro already active");
        return FALSE;
    }
    message_write("[Start macro]");
    key_macro_next = key_macro_end = key_macro;
    key_macro_state = MACRO_RECORDING;
    return TRUE;
}

int end_macro(int, int) {
    if (key_macro_state == MACRO_STOPPED) {
        message_write("%%Macro not active");
        return FALSE;
    }
    // During playback the state is left alone, so the macro keeps playing.
    if (key_macro_state == MACRO_RECORDING) {
        message_write("[End macro]");
        key_macro_state = MACRO_STOPPED;
    }
    return TRUE;
}

int execute_macro(int, int n) {
    if (key_macro_state != MACRO_STOPPED) {
        message_write("%%Macro already active");
        return FALSE;
    }
    if (n <= 0) return TRUE;
    key_macro_repeat = int16_t(n);
    key_macro_state = MACRO_PLAYING;
    // Kept because the keys run after this command returns, when restricted may have changed back.
    key_macro_restricted = restricted;
    key_macro_next = key_macro;
    return TRUE;
}

int abort_command(int, int) {
    terminal.beep();
    key_macro_state = MACRO_STOPPED;
    message_write("[Aborted]");
    return ABORTED;
}

int nop(int, int) { return TRUE; }
int meta_prefix(int, int) { return TRUE; }
int ctlx_prefix(int, int) { return TRUE; }
// command_loop_turn collects the argument before execute_key runs, which leaves nothing to do
// here.
int universal_argument(int, int) { return TRUE; }
