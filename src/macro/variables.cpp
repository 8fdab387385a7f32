/*
 * Maps names to editor state for reading and writing, and keeps the table of user variables.
 * set_variable resolves the name with locate_variable, which may claim a slot or consume further
 * tokens of the command line, then obtains the value and hands both to assign_variable. That
 * either copies the text into the slot or passes it to set_system_variable, where some cases run
 * an editor command and return its status. Reading goes by name through user_variable_value and
 * system_variable_value, whose texts may sit in shared buffers.
 */
#include "macro/variables.h"

#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/screen_size.h"
#include "core/status.h"
#include "core/window.h"
#include "core/window_layout.h"
#include "core/window_navigation.h"
#include "edit/char_commands.h"
#include "edit/columns.h"
#include "host/host.h"
#include "keys/key_macro.h"
#include "keys/prompts.h"
#include "macro/scripts.h"
#include "macro/tokens.h"
#include "macro/values.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"
#include "search/search.h"

UserVariable user_variables[USER_VARIABLE_COUNT];
// A name's position is its number in SystemVariable, so both lists must keep the same order and
// length; "curcol" at index 2 is CURCOL.
const char* const system_variable_names[SYSTEM_VARIABLE_COUNT] = {
    "fillcol", "pagelen", "curcol",  "curline", "ram",    "flicker", "curwidth", "cbufname", "cfname",
    "sres",    "debug",   "status",  "palette", "asave",  "acount",  "lastkey",  "curchar",  "discmd",
    "version", "progname", "seed",   "disinp",  "wline",  "cwline",  "target",   "search",   "replace",
    "match",   "kill",    "cmode",   "gmode",   "tpause", "pending", "lwidth",   "line",
};
char palette_text[PALETTE_SIZE] = "";
uint16_t saved_command_flags = 0;
uint16_t macro_debug = 0;
int32_t ram_in_use = 0;

namespace {

enum SystemVariable {
    FILLCOL, PAGELEN, CURCOL, CURLINE, RAM, FLICKER, CURWIDTH, CBUFNAME, CFNAME,
    SRES, DEBUG, STATUS, PALETTE, ASAVE, ACOUNT, LASTKEY, CURCHAR, DISCMD,
    VERSION, PROGNAME, SEED, DISINP, WLINE, CWLINE, TARGET, SEARCH, REPLACE,
    MATCH, KILL, CMODE, GMODE, TPAUSE, PENDING, LWIDTH, LINE,
};

constexpr int TEXT_LIMIT = STRING_SIZE - 1;
constexpr int PALETTE_LIMIT = PALETTE_SIZE - 1;
// Room for a name typed at "Variable to set: ": 9 characters with its '%' or '$'.
constexpr int VARIABLE_PROMPT_SIZE = 10;

char kill_text[STRING_SIZE];
char line_text[STRING_SIZE];

int system_variable_number(const char* name) {
    for (int i = 0; i < SYSTEM_VARIABLE_COUNT; ++i)
        if (std::strcmp(system_variable_names[i], name) == 0) return i;
    return -1;
}

// A user variable's name fits a slot; an empty one would match every free slot.
bool usable_user_name(const char* name) {
    size_t length = std::strlen(name);
    return length > 0 && length < size_t(USER_VARIABLE_NAME_SIZE);
}

int user_variable_slot(const char* name) {
    if (!usable_user_name(name)) return -1;
    for (int i = 0; i < USER_VARIABLE_COUNT; ++i)
        if (std::strcmp(user_variables[i].name, name) == 0) return i;
    return -1;
}

const char* current_character_value() {
    const Line* line = current_window->point_line;
    int32_t offset = current_window->point_offset;
    // At the end of a line, and on the header line, there is no character to read, so the line
    // feed code 10 stands for it; set_current_character takes the same code to insert a line
    // break.
    if (line == current_buffer->header || offset >= line->length) return int_to_text(10);
    return int_to_text(int16_t(line->char_at(offset)));
}

const char* current_line_value() {
    copy_current_line_text(line_text, sizeof line_text);
    return line_text;
}

int32_t point_line_length() {
    const Line* line = current_window->point_line;
    return line == current_buffer->header ? 0 : line->length;
}

int set_current_character(int16_t code) {
    delete_chars(1, FALSE);
    if (code == '\n') insert_newline();
    else insert_chars(1, code);
    backward_character(FALSE, 1);
    return TRUE;
}

int set_system_variable(int number, const char* value) {
    // Converted up front for all cases; those that take text ignore n, which is 0 for anything
    // that is not a number.
    int16_t n = text_to_int(value);
    switch (number) {
    case FILLCOL: fill_column = n; break;
    case PAGELEN: return change_screen_size(TRUE, n);
    case CURCOL: return set_column(n);
    case CURLINE: return goto_line(TRUE, n);
    case FLICKER: avoid_flicker = text_to_bool(value) != 0; break;
    case CURWIDTH: return change_screen_width(TRUE, n);
    case CBUFNAME:
        // At most BUFFER_NAME_SIZE - 1 characters are kept, which leaves room for the terminator.
        // mark_if_restricted follows the copy so that it is given the buffer with its new name.
        copy_bounded_string(current_buffer->name, value, BUFFER_NAME_SIZE - 1);
        mark_if_restricted(current_buffer);
        current_window->update_flags |= UPDATE_MODE_LINE;
        break;
    case CFNAME:
        // Restricted mode keeps every buffer's file name, or save-file could write anywhere.
        if (restricted) return refuse_when_restricted();
        copy_bounded_string(current_buffer->file_name, value, FILE_NAME_SIZE - 1);
        current_window->update_flags |= UPDATE_MODE_LINE;
        break;
    case SRES: return terminal.change_resolution(value);
    case DEBUG: macro_debug = uint16_t(text_to_bool(value)); break;
    case STATUS: command_status = text_to_bool(value); break;
    case PALETTE:
        copy_bounded_string(palette_text, value, PALETTE_LIMIT);
        pc_set_palette(palette_text);
        break;
    case ASAVE: autosave_interval = n; break;
    case ACOUNT: autosave_countdown = n; break;
    case LASTKEY: last_key = uint16_t(n); break;
    case CURCHAR: return set_current_character(n);
    case DISCMD: display_commands = text_to_bool(value) != 0; break;
    case SEED: random_seed = n; break;
    case DISINP: display_input = text_to_bool(value) != 0; break;
    case WLINE: return resize_window(TRUE, n);
    // next_line takes a distance, so the wanted row is turned into one: with point in row 6, a
    // value of 4 gives -2.
    case CWLINE: return next_line(TRUE, int16_t(n - point_row_in_window()));
    case TARGET:
        goal_column = n;
        // Brings back the flags that reading $target saved, so a script can read the goal column,
        // move about and then restore both. The read must come first, since saved_command_flags
        // otherwise holds an older value or 0.
        this_command_flags = saved_command_flags;
        break;
    case SEARCH: set_search_pattern(value); break;
    case REPLACE: copy_bounded_string(replacement_text, value, TEXT_LIMIT); break;
    case CMODE:
        // Asked before the assignment, so a refused change leaves the modes as they were and
        // returns FALSE.
        if (refuse_modes_when_restricted(current_buffer->modes, uint16_t(n))) return FALSE;
        current_buffer->modes = uint16_t(n);
        current_window->update_flags |= UPDATE_MODE_LINE;
        break;
    case GMODE:
        if (refuse_modes_when_restricted(global_modes, uint16_t(n))) return FALSE;
        global_modes = uint16_t(n);
        break;
    case TPAUSE: terminal.pause_count = n; break;
    case LINE: replace_current_line(value); break;
    // Assigning to one of them, such as $version, changes nothing and still returns TRUE.
    default: break;  // the read-only ones
    }
    return TRUE;
}

}  // namespace

void clear_user_variables() {
    for (UserVariable& v : user_variables) v.name[0] = '\0';
}

const char* user_variable_value(const char* name) {
    int slot = user_variable_slot(name);
    if (slot < 0) return "ERROR";
    // A named slot can still lack a value, for instance after a failed allocation in
    // assign_variable.
    return user_variables[slot].value ? user_variables[slot].value : "";
}

const char* system_variable_value(const char* name) {
    switch (system_variable_number(name)) {
    case FILLCOL: return int_to_text(fill_column);
    case PAGELEN: return int_to_text(int16_t(terminal.last_row + 1));
    case CURCOL: return long_to_text(current_column());
    case CURLINE: return long_to_text(current_line_number());
    case RAM: return long_to_text(ram_in_use / 1024);
    case FLICKER: return bool_to_text(avoid_flicker);
    case CURWIDTH: return int_to_text(terminal.columns);
    case CBUFNAME: return current_buffer->name;
    case CFNAME: return current_buffer->file_name;
    case SRES: return resolution_name;
    case DEBUG: return bool_to_text(macro_debug);
    case STATUS: return bool_to_text(command_status != FALSE);
    case PALETTE: return palette_text;
    case ASAVE: return int_to_text(autosave_interval);
    case ACOUNT: return int_to_text(autosave_countdown);
    // Codes above 32767 come out negative, 40000 as -25536, and the cast in set_system_variable
    // turns them back into the same code; the mode words behave likewise.
    case LASTKEY: return int_to_text(int16_t(last_key));
    case CURCHAR: return current_character_value();
    case DISCMD: return bool_to_text(display_commands);
    case VERSION: return "3.9x";
    case PROGNAME: return "QuelmWrite";
    case SEED: return int_to_text(random_seed);
    case DISINP: return bool_to_text(display_input);
    case WLINE: return int_to_text(current_window->rows);
    case CWLINE: return int_to_text(point_row_in_window());
    case TARGET:
        // Reading has a side effect: the previous command's flags are kept for a later assignment
        // to $target, which puts them in force again.
        saved_command_flags = last_command_flags;
        return long_to_text(goal_column);
    case SEARCH: return search_pattern;
    case REPLACE: return replacement_text;
    case MATCH: return match_text;
    case KILL: return kill_text_prefix();
    case CMODE: return int_to_text(int16_t(current_buffer->modes));
    case GMODE: return int_to_text(int16_t(global_modes));
    case TPAUSE: return int_to_text(terminal.pause_count);
    case PENDING: return bool_to_text(console_key_waiting());
    case LWIDTH: return long_to_text(point_line_length());
    case LINE: return current_line_value();
    default: return "ERROR";
    }
}

// Walks the chunk list from kill_head and copies until the limit, the end of the kill text or a
// null byte, which would end a C text anyway. With no chunks the result is "".
const char* kill_text_prefix() {
    int n = 0;
    for (const KillChunk* chunk = kill_head; chunk && n < TEXT_LIMIT; chunk = chunk->next) {
        // Chunks before the last count as full; kill_tail_used applies to the last one alone.
        int used = chunk == kill_tail ? kill_tail_used : KILL_CHUNK_SIZE;
        for (int i = 0; i < used && n < TEXT_LIMIT; ++i) {
            if (chunk->data[i] == '\0') {
                kill_text[n] = '\0';
                return kill_text;
            }
            kill_text[n++] = char(chunk->data[i]);
        }
    }
    kill_text[n] = '\0';
    return kill_text;
}

// Works on its own copy because "&ind" replaces the name and starts again. If %p holds "$fillcol",
// "&ind %p" takes the token %p from the command line, evaluates it and resolves $fillcol on the
// second pass. A caller that reads a value from the same line must call this first, or the tokens
// would be taken in the wrong order.
void locate_variable(const char* name, VariableRef& reference) {
    char current[STRING_SIZE];
    copy_bounded_string(current, name, TEXT_LIMIT);
    for (;;) {
        reference.kind = VARIABLE_NOT_FOUND;
        reference.index = 0;
        const char* rest = current + 1;
        switch (current[0]) {
        case '$': {
            int number = system_variable_number(rest);
            if (number >= 0) {
                reference.kind = VARIABLE_SYSTEM;
                reference.index = int16_t(number);
            }
            return;
        }
        case '%': {
            if (!usable_user_name(rest)) return;
            int slot = user_variable_slot(rest);
            // The body runs only for a new name, which claims the first free slot. With the table
            // full, slot stays negative and the kind stays VARIABLE_NOT_FOUND.
            for (int i = 0; slot < 0 && i < USER_VARIABLE_COUNT; ++i) {
                if (user_variables[i].name[0]) continue;
                std::strcpy(user_variables[i].name, rest);
                slot = i;
            }
            if (slot >= 0) {
                reference.kind = VARIABLE_USER;
                reference.index = int16_t(slot);
            }
            return;
        }
        case '&': {
            if (std::strncmp(rest, "ind", 3) != 0) return;
            char token[STRING_SIZE];
            command_line_rest = next_token(command_line_rest, token);
            copy_bounded_string(current, token_value(token), TEXT_LIMIT);
            break;  // and look the value up as a name
        }
        default: return;
        }
    }
}

int assign_variable(const VariableRef& reference, const char* value) {
    if (reference.kind == VARIABLE_SYSTEM) return set_system_variable(reference.index, value);
    if (reference.kind != VARIABLE_USER) return FALSE;
    UserVariable& v = user_variables[reference.index];
    host::Host& h = host::current();
    // The old text goes before the new one is copied, so value must not point into this slot;
    // set_variable passes its own array. When allocation fails the slot keeps its name, holds null
    // and reads as empty.
    if (v.value) h.release(v.value);
    size_t size = std::strlen(value) + 1;
    v.value = static_cast<char*>(h.allocate(size));
    if (!v.value) return FALSE;
    std::memcpy(v.value, value, size);
    return TRUE;
}

int set_variable(int f, int n) {
    char name[STRING_SIZE];
    if (command_line_mode) {
        // Taken unevaluated, since read_argument would give the variable's value and not its name.
        command_line_rest = next_token(command_line_rest, name);
    } else {
        int status = reply_line("Variable to set: ", name, VARIABLE_PROMPT_SIZE);
        if (status != TRUE) return status;
    }
    VariableRef reference;
    // A new user variable gets its slot here, before the value is known, and keeps it even if the
    // value prompt is cancelled.
    locate_variable(name, reference);
    if (reference.kind == VARIABLE_NOT_FOUND) {
        message_write("%%No such variable as '%s'", name);
        return FALSE;
    }
    char value[STRING_SIZE];
    if (f) {
        // A numeric argument becomes the value without a prompt: an argument of 5 stores "5".
        // Larger numbers wrap to 16 bits.
        copy_bounded_string(value, int_to_text(int16_t(n)), TEXT_LIMIT);
    } else {
        int status = reply_line("Value: ", value, STRING_SIZE);
        if (status != TRUE) return status;
    }
    return assign_variable(reference, value);
}

void reset_variables() {
    for (UserVariable& v : user_variables) {
        // Released before the pointer is cleared; a second reset then finds null and releases
        // nothing.
        if (v.value) host::current().release(v.value);
        v.value = nullptr;
        v.name[0] = '\0';
    }
    palette_text[0] = '\0';
    saved_command_flags = 0;
    macro_debug = 0;
    ram_in_use = 0;
    kill_text[0] = '\0';
    line_text[0] = '\0';
}
