#include "keys/help.h"

#include <cstdio>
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
#include "keys/prompts.h"
#include "macro/macros.h"
#include "screen/message_line.h"
#include "screen/terminal.h"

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

// The last refusal's message (a message format), until start-up takes it.
char refusal_message[2 * STRING_SIZE];
bool refusal_pending = false;

const char* refusal_reason(host::RunRefusal why) {
    switch (why) {
    case host::RunRefusal::NONE: break;
    case host::RunRefusal::UNCHECKED: return "it cannot be checked";
    case host::RunRefusal::OWNER: return "another user owns it";
    case host::RunRefusal::WORLD_WRITABLE: return "anyone can write it";
    case host::RunRefusal::GROUP_WRITABLE: return "its group can write it";
    case host::RunRefusal::ACCESS_LIST: return "its ACL lets others write it";
    case host::RunRefusal::DIRECTORY_OWNER: return "another user owns its directory";
    case host::RunRefusal::DIRECTORY_WRITABLE: return "others can write its directory";
    }
    return "";
}

// The reason is what the user must see: a long name gives way to it, losing its start,
// as its end tells which file it is.
void tell_refusal(const char* candidate, host::RunRefusal why) {
    const char* reason = refusal_reason(why);
    int width = terminal.columns - 1 < 79 ? terminal.columns - 1 : 79;
    int room = width - int(std::strlen("[Not running : ]") + std::strlen(reason));
    size_t length = std::strlen(candidate);
    const char* elided = room > 3 && length > size_t(room) ? "..." : "";
    if (*elided) candidate += length - size_t(room - 3);
    char text[STRING_SIZE];
    std::snprintf(text, sizeof text, "[Not running %s%s: %s]", elided, candidate, reason);
    copy_doubling_percent(refusal_message, text, int(sizeof refusal_message));
    refusal_pending = true;
    message_force(refusal_message);
}

enum class Candidate { ABSENT, TAKEN, REFUSED };

// Opened through the host rather than the line file layer: the search shows no
// message, whatever stands in the way, and leaves the layer's open file alone. A file
// to run that may not be run says why.
Candidate try_candidate(const char* candidate, bool to_run) {
    host::Host& h = host::current();
    host::FileHandle file = h.open_read(candidate);
    if (file < 0) return Candidate::ABSENT;
    h.close(file);
    if (!to_run) return Candidate::TAKEN;
    host::RunRefusal why = h.refusal_to_run(candidate);
    if (why == host::RunRefusal::NONE) return Candidate::TAKEN;
    tell_refusal(candidate, why);
    return Candidate::REFUSED;
}

// Whether the file really lies in the current directory or below it (symbolic links
// and ".." resolved), that directory not being the home directory. What cannot be
// resolved counts as lying there.
bool really_inside_current_directory(const char* file) {
    host::Host& h = host::current();
    char here[FILE_NAME_SIZE], real[FILE_NAME_SIZE], home[FILE_NAME_SIZE];
    if (!h.resolve_path(".", here, sizeof here) || !h.resolve_path(file, real, sizeof real)) return true;
    const char* home_variable = h.get_environment("HOME");
    if (home_variable && h.resolve_path(home_variable, home, sizeof home) && std::strcmp(home, here) == 0)
        return false;
    size_t length = std::strlen(here);
    if (length == 1) return true;  // the root directory holds every file
    return std::strncmp(real, here, length) == 0 && real[length] == '/';
}

// What a relative name finds lies wherever the editor was started, a tree the user
// may not have written; so does what a PATH element finds inside that tree in any
// form, such as an activated environment's bin directory.
bool lies_in_current_directory(const char* candidate, bool along_path) {
    return candidate[0] != '/' || (along_path && really_inside_current_directory(candidate));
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
        if (build_candidate(program, directory_length, place, name) &&
            try_candidate(found_file_name, false) == Candidate::TAKEN)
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

const char* find_on_search_path(const char* name, bool use_home, FoundScript* found) {
    host::Host& h = host::current();
    FoundScript ignored;
    if (!found) found = &ignored;
    *found = FoundScript{};
    // The first file that opens is the one: when it may not be run, the search ends
    // there rather than run another that the user did not mean.
    enum Place { HOME, ELSEWHERE, ALONG_PATH };
    auto opens = [&](const char* candidate, Place place) {
        Candidate c = try_candidate(candidate, use_home);
        found->refused = c == Candidate::REFUSED;
        if (c == Candidate::TAKEN && place != HOME)
            found->in_current_directory = lies_in_current_directory(candidate, place == ALONG_PATH);
        return c != Candidate::ABSENT;
    };
    const char* result = nullptr;
    if (use_home) {
        const char* home = h.get_environment("HOME");
        if (home && build_candidate(home, std::strlen(home), "/", name) && opens(found_file_name, HOME))
            result = found_file_name;
    }
    if (!result && opens(name, ELSEWHERE)) result = name;
    const char* path = h.get_environment("PATH");
    // Linux's PATH: elements apart by ':', an empty one meaning the current directory,
    // as at the start, the end or between two ':'.
    for (const char* element = path; !result && element;) {
        const char* end = std::strchr(element, ':');
        size_t length = end ? size_t(end - element) : std::strlen(element);
        bool fits = length == 0 ? build_candidate("", 0, "", name) : build_candidate(element, length, "/", name);
        if (fits && opens(found_file_name, ALONG_PATH)) result = found_file_name;
        element = end ? end + 1 : nullptr;
    }
    for (int i = FIRST_DIRECTORY_INDEX; !result && i < PATH_TABLE_SIZE; ++i) {
        if (build_candidate(path_table[i], std::strlen(path_table[i]), "", name) &&
            opens(found_file_name, ELSEWHERE))
            result = found_file_name;
    }
    return found->refused ? nullptr : result;
}

void reset_help() { refusal_pending = false; }

const char* take_run_refusal() {
    if (!refusal_pending) return nullptr;
    refusal_pending = false;
    return refusal_message;
}

int run_startup_file(const char* name) {
    bool named = name[0] != '\0';
    if (!named) name = path_table[STARTUP_FILE_INDEX];
    FoundScript where;
    const char* found = find_on_search_path(name, true, &where);
    if (!found) return where.refused ? FALSE : TRUE;
    // The found name lives only until the next search, which the script may make.
    char file_name[FILE_NAME_SIZE];
    copy_bounded_string(file_name, found, FILE_NAME_SIZE - 1);
    // The home directory's file is searched first: the current directory's is only
    // reached from another directory, where it came with the tree, not from the user.
    RestrictedScope from_the_tree(!named && where.in_current_directory);
    return run_script_file(file_name);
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
