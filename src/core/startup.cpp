#include "core/startup.h"

#include <cstring>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/heap.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "files/cipher.h"
#include "files/emergency_save.h"
#include "files/file_commands.h"
#include "keys/help.h"
#include "macro/values.h"
#include "macro/variables.h"
#include "search/search.h"
#include "core/window.h"
#include "host/host.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"

// Without the buffer, the list buffer or the window the editor can't run, so a failure ends the
// program with status 1.
void create_first_buffer_and_window(const char* name) {
    Buffer* b = find_buffer(name, 1, 0);
    list_buffer = find_buffer("[List]", 1, BUFFER_INVISIBLE);
    Window* w = heap_new<Window>();
    if (!b || !list_buffer || !w) {
        heap_delete(w);
        host::exit_program(1);
    }
    current_buffer = b;
    window_list_head = current_window = w;
    w->next = nullptr;
    w->buffer = b;
    // The window just made is the only one showing the buffer; note_buffer_change and free_line
    // rely on this count.
    b->window_count = 1;
    w->top_line = w->point_line = b->header;
    w->point_offset = 0;
    // No mark is set yet, which exchange_point_and_mark tests for.
    w->mark_line = nullptr;
    w->mark_offset = 0;
    w->top_row = 0;
    // The same layout as in change_screen_size: a last row of 24 gives 23 text rows.
    w->rows = int8_t(terminal.last_row - 1);
    w->force_row = 0;
    w->fg_color = global_fg_color;
    w->bg_color = global_bg_color;
    w->update_flags = UPDATE_ALL | UPDATE_MODE_LINE;
}

namespace {

// What the arguments ask for, alive until the command loop starts.
struct StartupOptions {
    bool view = false;
    bool go_to = false;
    int32_t goto_line_number = 0;
    bool search = false;
    bool key = false;
    char key_text[STRING_SIZE] = "";
    // The first file argument that got a buffer; it is the one shown when the command loop starts.
    Buffer* first_file = nullptr;
    bool startup_done = false;  // an "@" start-up file ran with TRUE
};

void take_option(char* argument, StartupOptions& options) {
    char* rest = argument[1] ? argument + 2 : argument + 1;
    switch (argument[1]) {
    case 'e': case 'E': options.view = false; break;
    case 'v': case 'V': options.view = true; break;
    case 'g': case 'G':
        options.go_to = true;
        options.goto_line_number = text_to_long(rest);
        break;
    case 's': case 'S': {
        options.search = true;
        char pattern[STRING_SIZE];
        copy_bounded_string(pattern, rest, STRING_SIZE - 1);
        set_search_pattern(pattern);
        break;
    }
    case 'k': case 'K':
        options.key = true;
        copy_bounded_string(options.key_text, rest, STRING_SIZE - 1);
        // The key is not left readable in the process's arguments.
        wipe_secret(rest, int32_t(std::strlen(rest)));
        break;
    case 'r': case 'R': restricted = true; break;
    default: break;
    }
}

void take_file(const char* argument, StartupOptions& options) {
    if (std::strlen(argument) >= size_t(FILE_NAME_SIZE)) {
        message_write("File name too long");
        return;
    }
    // A file named again, under this name or another, is the buffer that holds it, as
    // for find-file: two buffers of one file would each save over the other's text.
    // The options before the later name leave that buffer as it is.
    if (Buffer* held = buffer_holding_file(argument)) {
        if (!options.first_file) options.first_file = held;
        return;
    }
    char name[BUFFER_NAME_SIZE];
    buffer_name_from_file(name, argument);
    make_buffer_name_unique(name);
    Buffer* b = find_buffer(name, TRUE, 0);
    if (!b) return;
    std::strcpy(b->file_name, argument);
    b->active = 0;
    host::current().file_identity(argument, b->disk.identity);
    if (!options.first_file) options.first_file = b;
    if (options.view) b->modes |= MODE_VIEW;
    if (options.key) {
        b->modes |= MODE_CRYPT;
        store_encryption_key(b->encryption_key, options.key_text);
    }
}

// Compares addresses only and never reads through b, so it can be asked about a buffer that may
// already be deleted.
bool buffer_exists(const Buffer* b) {
    for (const Buffer* x = buffer_list_head; x; x = x->next)
        if (x == b) return true;
    return false;
}

// A start-up file runs in a buffer named after it. A file named on the command line
// whose buffer has that name and is not read yet keeps its buffer: the buffer is
// renamed while the start-up file runs, so the run neither reads into it nor removes it.
int run_startup_script(const char* name) {
    char script_buffer[BUFFER_NAME_SIZE];
    // An empty name stands for the default start-up file, whose name comes from path_table.
    buffer_name_from_file(script_buffer, name[0] ? name : path_table[STARTUP_FILE_INDEX]);
    Buffer* unread = find_buffer(script_buffer, FALSE, 0);
    // Only a buffer that is still unread needs protecting; one already read keeps its name.
    if (unread && unread->active != 0) unread = nullptr;
    char first = unread ? unread->name[0] : '\0';
    // Changing the first character is enough to stop a lookup by name from finding it: "setup"
    // becomes "[etup" for the time of the run.
    if (unread) unread->name[0] = '[';
    int status = run_startup_file(name);
    // The start-up file may have deleted or renamed the buffer, so the old character is put back
    // only if the buffer is still there and still has the '['.
    if (unread && buffer_exists(unread) && unread->name[0] == '[') unread->name[0] = first;
    return status;
}

}  // namespace

void run_editor(int argc, char** argv) {
    reset_editor();  // the tables that start filled, such as the bindings
    host::set_session_end_handler(end_session_keeping_changes);
    open_virtual_screen();
    create_first_buffer_and_window("main");
    clear_user_variables();
    StartupOptions options;
    bool options_ended = false;  // past "--" every argument is a file, as "quelm -- *" wants
    for (int i = 1; i < argc; ++i) {
        if (options_ended) {
            take_file(argv[i], options);
        } else if (std::strcmp(argv[i], "--") == 0) {
            options_ended = true;
        } else if (argv[i][0] == '-') {
            take_option(argv[i], options);
        } else if (argv[i][0] == '@') {
            if (run_startup_script(argv[i] + 1) == TRUE) options.startup_done = true;
        } else {
            take_file(argv[i], options);
        }
    }
    wipe_secret(options.key_text, STRING_SIZE);
    if (!options.startup_done) run_startup_script("");
    // A start-up file may have removed the first file's buffer.
    if (options.first_file && !buffer_exists(options.first_file)) options.first_file = nullptr;
    Buffer* main_buffer = find_buffer("main", FALSE, 0);
    if (options.first_file) {
        switch_to_buffer(options.first_file);
        current_buffer->modes |= global_modes;
        if (main_buffer) discard_buffer(main_buffer);
    } else if (main_buffer) {
        main_buffer->modes |= global_modes;
    }
    if (options.go_to && options.search) {
        update_display(FALSE);
        message_write("[Can not search and goto at the same time!]");
    } else if (options.go_to) {
        if (goto_line(TRUE, options.goto_line_number) == FALSE) {
            update_display(FALSE);
            message_write("[Bogus goto argument]");
        }
    } else if (options.search) {
        if (hunt_forward(FALSE, 0) == FALSE) update_display(FALSE);
    }
    // A start-up or script file refused says so last: what the first file and the
    // options had to say would hide it.
    if (const char* refusal = take_run_refusal()) message_force(refusal);
    command_loop();
}
