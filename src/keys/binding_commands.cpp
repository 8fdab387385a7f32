/*
 * Reads a key or a command name at the message line, then looks it up in key_bindings or changes
 * that table, and can also write the table out as text. The listing goes through the ordinary
 * insertion commands, so its buffer must be in the current window before the first line is
 * inserted, and it becomes read-only only after the last. Changes to the table keep an entry
 * without a function behind the live ones, since that entry ends each scan here.
 */
#include "keys/binding_commands.h"

#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "core/window_layout.h"
#include "keys/command_table.h"
#include "keys/key_codes.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "keys/prompts.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

namespace {

// Echoes after a prompt, keeping the tracked cursor column with the real one. Like a
// message, the echo stops before the last column of the line.
void echo(const char* text) {
    if (!display_commands) return;
    // With 80 columns the last character lands in column 78, and column 79 stays free.
    for (; *text && physical_col < terminal.columns - 1; ++text) {
        const char one[2] = {*text, '\0'};
        echo_if_commands_shown(one);
        ++physical_col;
    }
}

void echo_key(KeyCode code) {
    char text[KEY_TEXT_SIZE];
    key_code_to_text(code, text);
    echo(text);
}

// The prefix key a prefix command stands for; null for any other command.
KeyCode* prefix_key_of(CommandFunction f) {
    if (f == meta_prefix) return &meta_key;
    if (f == ctlx_prefix) return &ctlx_key;
    if (f == universal_argument) return &universal_argument_key;
    if (f == abort_command) return &abort_key;
    return nullptr;
}

// The result points into the live table. Removing a binding moves another entry, so look the key
// up again after a removal.
KeyBinding* binding_of_key(KeyCode code) {
    for (KeyBinding* b = key_bindings; b->function; ++b)
        if (b->code == code) return b;
    return nullptr;
}

KeyBinding* binding_of_function(CommandFunction f) {
    for (KeyBinding* b = key_bindings; b->function; ++b)
        if (b->function == f) return b;
    return nullptr;
}

constexpr int KEY_COLUMN = 25;
constexpr int APROPOS_SIZE = 127;

// Shows the list buffer in the current window, without reading any file.
void show_list_in_current_window(Buffer* list) {
    Window* w = current_window;
    Buffer* old = w->buffer;
    // Another window still showing the old buffer keeps its own point and mark; only the last one
    // to leave hands them to the buffer.
    if (--old->window_count == 0) {
        old->point_line = w->point_line;
        old->point_offset = w->point_offset;
        old->mark_line = w->mark_line;
        old->mark_offset = w->mark_offset;
    }
    current_buffer = list;
    // An earlier listing left the buffer in VIEW mode, which has to go before lines can be
    // inserted.
    list->modes = 0;
    ++list->window_count;
    w->buffer = list;
    w->top_line = list->header;
    w->point_line = list->point_line;
    w->point_offset = list->point_offset;
    w->mark_line = nullptr;
    w->mark_offset = 0;
    w->update_flags = UPDATE_REFRAME | UPDATE_ALL;
}

// Inserts at the point and ends with a newline, so the next call starts on a fresh line. The cast
// keeps bytes above 127 from turning negative.
int insert_list_line(const char* text) {
    for (const char* p = text; *p; ++p)
        if (insert_chars(1, static_cast<unsigned char>(*p)) != TRUE) return FALSE;
    return insert_newline();
}

// The lines of one command: its name, then each of its keys at the key column, one
// key a line; a command without keys gets its name alone.
int list_command(const CommandEntry& e) {
    char line[KEY_COLUMN + KEY_TEXT_SIZE + 64];
    int length = int(std::strlen(e.name));
    // Cuts the name at 88 characters (25 + 64 - 1), which leaves room for the longest key text and
    // its end.
    if (length > int(sizeof line) - KEY_TEXT_SIZE - 1) length = int(sizeof line) - KEY_TEXT_SIZE - 1;
    std::memcpy(line, e.name, size_t(length));
    line[length] = '\0';
    bool any = false;
    for (const KeyBinding* b = key_bindings; b->function; ++b) {
        if (b->function != e.function) continue;
        any = true;
        while (length < KEY_COLUMN) line[length++] = ' ';
        key_code_to_text(b->code, line + length);
        if (insert_list_line(line) != TRUE) return FALSE;
        // From the second key on the name is left out: the padding starts at column 0 and fills 25
        // blanks.
        length = 0;
        line[0] = '\0';
    }
    return any ? TRUE : insert_list_line(line);
}

}  // namespace

int describe_key(int, int) {
    message_write(": describe-key ");
    KeyCode code = read_binding_key(FALSE);
    echo_key(code);
    echo(" ");
    CommandFunction f = function_for_key_code(code);
    const char* name = f ? command_name_for_function(f) : nullptr;
    echo(name ? name : "Not Bound");
    return TRUE;
}

int bind_to_key(int, int) {
    message_write(": bind-to-key ");
    CommandFunction f = read_command_name();
    if (!f) {
        message_write("[No such function]");
        return FALSE;
    }
    echo(" ");
    KeyCode* prefix_key = prefix_key_of(f);
    KeyCode code = read_binding_key(prefix_key != nullptr);
    echo_key(code);
    // Must come before the look-up below, because each removal may move the last binding into
    // another slot.
    if (prefix_key) {
        // A prefix has one key: its old bindings go.
        while (KeyBinding* old = binding_of_function(f)) remove_key_binding(old->code);
        *prefix_key = code;
    }
    // A key already in the table is rebound in place, which avoids a duplicate and works even when
    // the table is full.
    if (KeyBinding* b = binding_of_key(code)) {
        b->function = f;
        b->restricted = restricted;
        return TRUE;
    }
    int live = live_binding_count();
    if (live >= KEY_BINDINGS_LIMIT) {
        message_write("Binding table FULL!");
        return FALSE;
    }
    // With 254 live bindings the new one takes index 254 and the end entry index 255, the last
    // slot.
    key_bindings[live] = KeyBinding{code, f, restricted};
    key_bindings[live + 1] = KeyBinding{0, nullptr};
    return TRUE;
}

int unbind_key(int, int) {
    message_write(": unbind-key ");
    KeyCode code = read_binding_key(FALSE);
    echo_key(code);
    if (remove_key_binding(code)) return TRUE;
    message_write("[Key not bound]");
    return FALSE;
}

int contains_substring(const char* text, const char* sought) {
    // Needed because strstr finds an empty sought text even in an empty one.
    if (!text[0]) return FALSE;
    return std::strstr(text, sought) ? TRUE : FALSE;
}

int build_binding_list(int list_all, const char* match) {
    if (split_current_window(FALSE, 1) != TRUE) return FALSE;
    Buffer* list = find_buffer("Binding list", TRUE, 0);
    if (!list || clear_buffer(list) != TRUE) {
        message_write("Can not display binding list");
        return FALSE;
    }
    message_write("[Building binding list]");
    show_list_in_current_window(list);
    int status = TRUE;
    for (const CommandEntry* e = command_table; e->name[0] && status == TRUE; ++e)
        if (list_all || contains_substring(e->name, match)) status = list_command(*e);
    // Out of memory the partial list is still shown, read-only, and the message that
    // said why stays.
    list->modes |= MODE_VIEW;
    list->flags &= uint8_t(~BUFFER_CHANGED);
    // The insertions left the point at the end; the list is shown from its first line.
    current_window->point_line = list->header->next;
    current_window->point_offset = 0;
    mark_mode_lines_changed();
    if (status != TRUE) return FALSE;
    message_write("");
    return TRUE;
}

int describe_bindings(int, int) { return build_binding_list(TRUE, ""); }

int apropos(int, int) {
    char match[APROPOS_SIZE];
    int status = reply_line("Apropos string: ", match, APROPOS_SIZE);
    // Passes the prompt's own status on, so the caller can tell an abandoned prompt from a failed
    // listing.
    if (status != TRUE) return status;
    return build_binding_list(FALSE, match);
}
