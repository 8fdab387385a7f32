#include "edit/mode_commands.h"

#include <cstring>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "keys/prompts.h"
#include "screen/message_line.h"
#include "screen/virtual_screen.h"

int adjust_mode(int add, int global) {
    char prompt[32];
    std::strcpy(prompt, global ? "Global mode to " : "Mode to ");
    std::strcat(prompt, add ? "add: " : "delete: ");
    char reply[STRING_SIZE];
    const int status = reply_line(prompt, reply, 127);
    if (status != TRUE) return status;

    // A colour name typed with a capital first letter is a foreground colour.
    const bool foreground = reply[0] >= 'A' && reply[0] <= 'Z';
    for (char* p = reply; *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = char(*p - 'a' + 'A');

    for (int i = 0; i < COLOR_COUNT; ++i) {
        if (std::strcmp(reply, color_names[i]) != 0) continue;
        uint8_t& color = foreground ? (global ? global_fg_color : current_window->fg_color)
                                    : (global ? global_bg_color : current_window->bg_color);
        color = uint8_t(i);
        current_window->update_flags |= UPDATE_COLORS;
        erase_message_line();
        return TRUE;
    }
    for (int i = 0; i < MODE_COUNT; ++i) {
        if (std::strcmp(reply, mode_names[i]) != 0) continue;
        uint16_t& modes = global ? global_modes : current_buffer->modes;
        const uint16_t bit = uint16_t(1u << i);
        const uint16_t changed = add ? uint16_t(modes | bit) : uint16_t(modes & ~bit);
        if (refuse_modes_when_restricted(modes, changed)) return FALSE;
        modes = changed;
        if (!global) mark_mode_lines_changed();
        erase_message_line();
        return TRUE;
    }
    message_write("No such mode!");
    return FALSE;
}

int add_mode(int, int) { return adjust_mode(TRUE, FALSE); }

int delete_mode(int, int) { return adjust_mode(FALSE, FALSE); }

int add_global_mode(int, int) { return adjust_mode(TRUE, TRUE); }

int delete_global_mode(int, int) { return adjust_mode(FALSE, TRUE); }

int clear_message_line(int, int) {
    message_force("");
    return TRUE;
}

int write_message(int, int) {
    char reply[STRING_SIZE];
    const int status = reply_line("Message to write: ", reply, 127);
    if (status != TRUE) return status;
    // Every '%' doubled, so the formatter shows the reply as it stands.
    char shown[260];
    // A reply of 127 '%' characters doubles to 254, which with the terminating zero still fits in
    // 260.
    copy_doubling_percent(shown, reply, int(sizeof shown));
    message_force(shown);
    return TRUE;
}
