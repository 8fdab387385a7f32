/*
 * Stores and runs macro text kept in named buffers. The store commands turn a number or a typed
 * name into a bracketed buffer name, empty that buffer and switch the script runner to storing, so
 * the script lines that follow land there instead of running. The execute commands find a buffer
 * by name and run it through run_script_buffer; script files take the same path after being read
 * into a buffer. Repetition stops at the first run that does not return TRUE, and that status goes
 * back to the caller.
 */
#include "macro/macros.h"

#include <cstdio>
#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/status.h"
#include "files/file_commands.h"
#include "keys/help.h"
#include "keys/prompts.h"
#include "macro/scripts.h"
#include "screen/message_line.h"

namespace {

// A procedure's name with its brackets fits a buffer name.
constexpr int PROCEDURE_NAME_LIMIT = BUFFER_NAME_SIZE - 3;
// The limit plus the NUL, so a name typed for storing cannot be too long for its brackets.
constexpr int PROCEDURE_PROMPT_SIZE = PROCEDURE_NAME_LIMIT + 1;
// Has room for more than a procedure name may have, so execute_procedure can tell an overlong name
// from one that fits.
constexpr int EXECUTE_PROMPT_SIZE = BUFFER_NAME_SIZE;
constexpr int FILE_PROMPT_SIZE = STRING_SIZE - 1;

// Macro 7 is "[Macro 07]"; storing and running both build the name here and so meet in the same
// buffer.
void macro_buffer_name(char* name, int k) { std::snprintf(name, BUFFER_NAME_SIZE, "[Macro %02d]", k); }

void procedure_buffer_name(char* name, const char* procedure) {
    std::snprintf(name, BUFFER_NAME_SIZE, "[%s]", procedure);
}

// Empties the buffer and sends the lines of the next script into it.
int start_storing(const char* name) {
    Buffer* b = find_buffer(name, TRUE, BUFFER_INVISIBLE);
    if (!b) {
        message_write("Can not create macro");
        return FALSE;
    }
    clear_buffer(b);
    // Nothing is stored yet: the script runner appends the lines that follow, up to !endm.
    store_into(b);
    return TRUE;
}

// Runs the buffer of that name count times, looking it up afresh for each run: a run
// may remove it.
int run_buffer_times(const char* name, int n, const char* missing) {
    // A count below 1 runs nothing and returns TRUE.
    for (int i = 0; i < n; ++i) {
        Buffer* b = find_buffer(name, FALSE, 0);
        if (!b) {
            message_write(missing);
            return FALSE;
        }
        int status = run_script_buffer(b);
        if (status != TRUE) return status;
    }
    return TRUE;
}

int run_named_buffer(const char* name, int n, const char* missing) {
    // Checked before the loop so that a missing buffer is reported even with a count below 1.
    if (!find_buffer(name, FALSE, 0)) {
        message_write(missing);
        return FALSE;
    }
    return run_buffer_times(name, n, missing);
}

}  // namespace

int store_macro(int f, int n) {
    // The macro number is the numeric argument itself, so one has to be given.
    if (!f) {
        message_write("No macro specified");
        return FALSE;
    }
    if (n < 1 || n > NUMBERED_MACRO_COUNT) {
        message_write("Macro number out of range");
        return FALSE;
    }
    char name[BUFFER_NAME_SIZE];
    macro_buffer_name(name, n);
    return start_storing(name);
}

int store_procedure(int f, int n) {
    // With a numeric argument this stores a numbered macro and asks for no name.
    if (f) return store_macro(f, n);
    char procedure[PROCEDURE_PROMPT_SIZE];
    int status = reply_line("Procedure name: ", procedure, PROCEDURE_PROMPT_SIZE);
    if (status != TRUE) return status;
    char name[BUFFER_NAME_SIZE];
    procedure_buffer_name(name, procedure);
    return start_storing(name);
}

int execute_procedure(int, int n) {
    char procedure[EXECUTE_PROMPT_SIZE];
    int status = reply_line("Execute procedure: ", procedure, EXECUTE_PROMPT_SIZE);
    if (status != TRUE) return status;
    // A longer name would lose its closing bracket and could name some other buffer.
    if (std::strlen(procedure) > size_t(PROCEDURE_NAME_LIMIT)) {
        message_write("No such procedure");
        return FALSE;
    }
    char name[BUFFER_NAME_SIZE];
    procedure_buffer_name(name, procedure);
    return run_named_buffer(name, n, "No such procedure");
}

int execute_buffer(int, int n) {
    char name[EXECUTE_PROMPT_SIZE];
    int status = reply_line("Execute buffer: ", name, EXECUTE_PROMPT_SIZE);
    if (status != TRUE) return status;
    return run_named_buffer(name, n, "No such buffer");
}

int execute_file(int, int n) {
    // A failing script stays in a buffer to be looked at: a way to read any file.
    if (restricted) return refuse_when_restricted();
    char typed[FILE_PROMPT_SIZE];
    int status = reply_line("File to execute: ", typed, FILE_PROMPT_SIZE);
    if (status != TRUE) return status;
    const char* found = find_on_search_path(typed, true);
    if (!found) return FALSE;
    // The search's text is overwritten by the next search, which a script may make.
    char file_name[FILE_NAME_SIZE];
    copy_bounded_string(file_name, found, FILE_NAME_SIZE - 1);
    for (int i = 0; i < n; ++i) {
        status = run_script_file(file_name);
        if (status != TRUE) return status;
    }
    return TRUE;
}

int run_script_file(const char* file_name) {
    char name[BUFFER_NAME_SIZE];
    buffer_name_from_file(name, file_name);
    Buffer* b = find_buffer(name, TRUE, 0);
    if (!b) return FALSE;
    b->modes = MODE_VIEW;
    // read_into_buffer is given no buffer, so the script's buffer is made current around the call.
    // The user's buffer is put back before the status is looked at, so a failed read restores it
    // too.
    Buffer* remembered = current_buffer;
    current_buffer = b;
    int status = read_into_buffer(file_name);
    current_buffer = remembered;
    if (status != TRUE) return status;
    status = run_script_buffer(b);
    if (status != TRUE) return status;
    // The run may have removed the buffer, or put another one in its place.
    if (find_buffer(name, FALSE, 0) == b && b->window_count == 0) discard_buffer(b);
    return TRUE;
}

int run_numbered_macro(int, int n, int k) {
    char name[BUFFER_NAME_SIZE];
    macro_buffer_name(name, k);
    return run_named_buffer(name, n, "Macro not defined");
}

// A command is called with f and n alone, so each macro number needs a function of its own; ##
// joins k to the name, and the same k is passed on.
#define NUMBERED_MACRO_COMMAND(k) \
    int execute_macro_##k(int f, int n) { return run_numbered_macro(f, n, k); }
// The list has to reach NUMBERED_MACRO_COUNT, or store_macro would accept numbers that have no
// execute command.
NUMBERED_MACRO_COMMAND(1)
NUMBERED_MACRO_COMMAND(2)
NUMBERED_MACRO_COMMAND(3)
NUMBERED_MACRO_COMMAND(4)
NUMBERED_MACRO_COMMAND(5)
NUMBERED_MACRO_COMMAND(6)
NUMBERED_MACRO_COMMAND(7)
NUMBERED_MACRO_COMMAND(8)
NUMBERED_MACRO_COMMAND(9)
NUMBERED_MACRO_COMMAND(10)
NUMBERED_MACRO_COMMAND(11)
NUMBERED_MACRO_COMMAND(12)
NUMBERED_MACRO_COMMAND(13)
NUMBERED_MACRO_COMMAND(14)
NUMBERED_MACRO_COMMAND(15)
NUMBERED_MACRO_COMMAND(16)
NUMBERED_MACRO_COMMAND(17)
NUMBERED_MACRO_COMMAND(18)
NUMBERED_MACRO_COMMAND(19)
NUMBERED_MACRO_COMMAND(20)
NUMBERED_MACRO_COMMAND(21)
NUMBERED_MACRO_COMMAND(22)
NUMBERED_MACRO_COMMAND(23)
NUMBERED_MACRO_COMMAND(24)
NUMBERED_MACRO_COMMAND(25)
NUMBERED_MACRO_COMMAND(26)
NUMBERED_MACRO_COMMAND(27)
NUMBERED_MACRO_COMMAND(28)
NUMBERED_MACRO_COMMAND(29)
NUMBERED_MACRO_COMMAND(30)
NUMBERED_MACRO_COMMAND(31)
NUMBERED_MACRO_COMMAND(32)
NUMBERED_MACRO_COMMAND(33)
NUMBERED_MACRO_COMMAND(34)
NUMBERED_MACRO_COMMAND(35)
NUMBERED_MACRO_COMMAND(36)
NUMBERED_MACRO_COMMAND(37)
NUMBERED_MACRO_COMMAND(38)
NUMBERED_MACRO_COMMAND(39)
NUMBERED_MACRO_COMMAND(40)
