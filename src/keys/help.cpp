#include "keys/help.h"

#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "core/window_layout.h"
#include "files/file_commands.h"
#include "host/host.h"
#include "macro/macros.h"
#include "screen/message_line.h"

const char* const path_table[PATH_TABLE_SIZE] = {
    "quelm.rc", "quelm.hlp", "/usr/local/share/quelm/", "/usr/bin/", "/bin/", "/", "",
};

namespace {

char found_file_name[FILE_NAME_SIZE];

// Puts the parts together in found_file_name; false when they do not fit, and such a
// candidate is not tried.
bool build_candidate(const char* first, size_t first_length, const char* second, const char* name) {
    size_t second_length = std::strlen(second);
    size_t name_length = std::strlen(name);
    if (first_length + second_length + name_length >= sizeof found_file_name) return false;
    char* p = found_file_name;
    std::memcpy(p, first, first_length);
    p += first_length;
    std::memcpy(p, second, second_length);
    p += second_length;
    std::memcpy(p, name, name_length + 1);
    return true;
}

// Opened through the host rather than the line file layer: the search shows no
// message, whatever stands in the way, and leaves the layer's open file alone.
bool can_be_used(const char* candidate, bool to_run) {
    host::Host& h = host::current();
    host::FileHandle file = h.open_read(candidate);
    if (file < 0) return false;
    h.close(file);
    return !to_run || h.file_safe_to_run(candidate);
}

// Where a build and an installation keep the help file: beside the program, and in
// the share directory of the prefix it is installed in (PREFIX/bin/quelm,
// PREFIX/share/quelm/quelm.hlp). Searched only for help, after the usual places.
const char* find_beside_program(const char* name) {
    const char* program = host::current().program_path();
    const char* slash = program ? std::strrchr(program, '/') : nullptr;
    if (!slash) return nullptr;
    size_t directory_length = size_t(slash - program) + 1;
    for (const char* place : {"", "../share/quelm/"}) {
        if (build_candidate(program, directory_length, place, name) && can_be_used(found_file_name, false))
            return found_file_name;
    }
    return nullptr;
}

Buffer* visible_buffer_of_file(const char* file_name) {
    for (Buffer* b = buffer_list_head; b; b = b->next)
        if (!(b->flags & BUFFER_INVISIBLE) && std::strcmp(b->file_name, file_name) == 0) return b;
    return nullptr;
}

}  // namespace

const char* find_on_search_path(const char* name, bool use_home, bool* in_current_directory) {
    host::Host& h = host::current();
    if (in_current_directory) *in_current_directory = false;
    if (use_home) {
        if (const char* home = h.get_environment("HOME")) {
            if (build_candidate(home, std::strlen(home), "/", name) && can_be_used(found_file_name, true))
                return found_file_name;
        }
    }
    if (can_be_used(name, use_home)) {
        if (in_current_directory) *in_current_directory = true;
        return name;
    }
    if (const char* path = h.get_environment("PATH")) {
        // Linux's PATH: elements apart by ':', an empty one meaning the current
        // directory, as at the start, the end or between two ':'.
        for (const char* element = path;;) {
            const char* end = std::strchr(element, ':');
            size_t length = end ? size_t(end - element) : std::strlen(element);
            bool fits = length == 0 ? build_candidate("", 0, "", name)
                                    : build_candidate(element, length, "/", name);
            if (fits && can_be_used(found_file_name, use_home)) {
                // A relative element leads into whatever tree the editor is started
                // in, so what it finds came with that tree as the bare name does.
                if (in_current_directory && (length == 0 || element[0] != '/')) *in_current_directory = true;
                return found_file_name;
            }
            if (!end) break;
            element = end + 1;
        }
    }
    for (int i = FIRST_DIRECTORY_INDEX; i < PATH_TABLE_SIZE; ++i) {
        if (build_candidate(path_table[i], std::strlen(path_table[i]), "", name) &&
            can_be_used(found_file_name, use_home))
            return found_file_name;
    }
    return nullptr;
}

int run_startup_file(const char* name) {
    bool named = name[0] != '\0';
    if (!named) name = path_table[STARTUP_FILE_INDEX];
    bool in_current_directory;
    const char* found = find_on_search_path(name, true, &in_current_directory);
    if (!found) return TRUE;
    // The found name lives only until the next search, which the script may make.
    char file_name[FILE_NAME_SIZE];
    copy_bounded_string(file_name, found, FILE_NAME_SIZE - 1);
    // The home directory's file is searched first: the current directory's is only
    // reached from another directory, where it came with the tree, not from the user.
    if (named || !in_current_directory) return run_script_file(file_name);
    bool was_restricted = restricted;
    restricted = true;
    int status = run_script_file(file_name);
    restricted = was_restricted;
    return status;
}

int help(int, int) {
    const char* help_name = path_table[HELP_FILE_INDEX];
    // Only the invisible buffer made by an earlier help is the help buffer: a visible
    // one of that name is a buffer the user works in.
    Buffer* help_buffer = find_buffer(help_name, FALSE, 0);
    if (help_buffer && !(help_buffer->flags & BUFFER_INVISIBLE)) help_buffer = nullptr;

    char file_name[FILE_NAME_SIZE];
    if (!help_buffer) {
        const char* found = find_on_search_path(help_name, false);
        if (!found) found = find_beside_program(help_name);
        if (!found) {
            message_write("[Help file is not online]");
            return FALSE;
        }
        std::strcpy(file_name, found);
    }
    if (split_current_window(FALSE, 1) != TRUE) return FALSE;

    bool make_help_buffer = true;
    if (help_buffer) {
        switch_to_buffer(help_buffer);
    } else {
        // A buffer the user already edits the help file in is shown as it is: made
        // invisible, its unsaved changes would no longer be asked about at exit.
        if (visible_buffer_of_file(file_name)) make_help_buffer = false;
        if (get_file_buffer(file_name) != TRUE) return FALSE;
    }
    if (make_help_buffer) {
        current_window->buffer->modes |= MODE_VIEW;
        current_window->buffer->flags |= BUFFER_INVISIBLE;
    }
    for_each_window([](Window* w) { w->update_flags |= UPDATE_MODE_LINE; });
    return TRUE;
}
