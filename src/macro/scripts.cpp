/*
 * Runs macro text, either a single command line or a whole buffer. run_script_buffer copies the
 * buffer, pairs its loops and hands the copy to run_lines, which sends directives to carry_out and
 * other lines to run_command_line, or appends them to another buffer while a macro is being
 * stored. Commands may start further scripts, so the reading position and command_line_mode are
 * saved around each command line, and nesting_depth bounds the recursion. skip_level is shared
 * too, but a command line runs only while it is 0, so a nested run can clear it without disturbing
 * its caller.
 */
#include "macro/scripts.h"

#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/heap.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "host/host.h"
#include "keys/command_table.h"
#include "keys/prompts.h"
#include "macro/tokens.h"
#include "macro/values.h"
#include "screen/message_line.h"

// How many !if levels deep the skipping is; command lines run only at 0.
int16_t skip_level = 0;
char goto_label[STRING_SIZE] = "";
bool storing_macro = false;
Buffer* macro_store_buffer = nullptr;
char macro_store_name[BUFFER_NAME_SIZE] = "";
// Status of the command that run_command_line finished last; a line naming no known command leaves
// it alone.
int16_t command_status = TRUE;

namespace {

// Command lines nest through the scripts and command lines their commands run; a
// procedure that runs itself would otherwise go on until the stack ran out.
constexpr int NESTING_LIMIT = 64;
// Counts the active calls of both run_command_line and execute_named_command.
int nesting_depth = 0;

enum Directive { IF, ELSE, ENDIF, GOTO, RETURN, ENDM, WHILE, ENDWHILE, BREAK, FORCE, DIRECTIVE_COUNT };
constexpr const char* directive_names[DIRECTIVE_COUNT] = {
    "if", "else", "endif", "goto", "return", "endm", "while", "endwhile", "break", "force",
};

// A run's copy of the buffer's lines, each ended at its first NUL character.
struct ScriptCopy {
    char* text = nullptr;
    // Offsets into text, where the lines lie back to back with their terminators: lines "ab" and
    // "c" start at 0 and 3.
    size_t* starts = nullptr;
    int32_t count = 0;
    const char* line(int32_t i) const { return text + starts[i]; }
};

// Leaves the copy empty, so a second release does nothing. That happens when copy_script fails: it
// releases here, and the destructor in run_script_buffer does so again.
void release_copy(ScriptCopy& script) {
    host::Host& h = host::current();
    if (script.text) h.release(script.text);
    if (script.starts) h.release(script.starts);
    script = ScriptCopy{};
}

size_t text_length(const Line* l) {
    const void* nul = std::memchr(l->text(), '\0', size_t(l->length));
    return nul ? size_t(static_cast<const unsigned char*>(nul) - l->text()) : size_t(l->length);
}

// The run works on a copy because its commands may edit or remove the buffer. The first pass
// measures and the second fills, so both must use text_length and visit the same lines.
bool copy_script(const Buffer* b, ScriptCopy& script) {
    size_t total = 0;
    int32_t count = 0;
    for (const Line* l = b->header->next; l != b->header; l = l->next) {
        total += text_length(l) + 1;
        ++count;
    }
    host::Host& h = host::current();
    script.count = count;
    // At least one byte and one entry are requested, so that a null result means failure even for
    // an empty buffer.
    script.text = static_cast<char*>(h.allocate(total ? total : 1));
    script.starts = static_cast<size_t*>(h.allocate(sizeof(size_t) * size_t(count ? count : 1)));
    if (!script.text || !script.starts) {
        release_copy(script);
        return false;
    }
    size_t at = 0;
    int32_t i = 0;
    for (const Line* l = b->header->next; l != b->header; l = l->next) {
        size_t length = text_length(l);
        script.starts[i++] = at;
        std::memcpy(script.text + at, l->text(), length);
        script.text[at + length] = '\0';
        at += length + 1;
    }
    return true;
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

// Compares addresses without reading through b, so b may point to a buffer that has since been
// removed.
bool buffer_exists(const Buffer* b) {
    for (const Buffer* x = buffer_list_head; x; x = x->next)
        if (x == b) return true;
    return false;
}

// Pairs every !while and !break with the !endwhile that closes its loop.
bool pair_loops(const ScriptCopy& script, const char* buffer_name, LoopRecord*& closed) {
    // open is a stack of the loops and breaks still waiting for their !endwhile; finished records
    // move to closed, which the caller then owns.
    LoopRecord* open = nullptr;
    closed = nullptr;
    auto fail = [&]() {
        free_loop_records(open);
        free_loop_records(closed);
        closed = nullptr;
        return false;
    };
    // Every line is scanned, including those a run would skip or only store, so loops must balance
    // there too.
    for (int32_t i = 0; i < script.count; ++i) {
        const char* p = skip_blanks(script.line(i));
        if (std::strlen(p) < 2 || p[0] != '!') continue;
        int16_t kind = 0;
        if (p[1] == 'w' && p[2] == 'h') {
            kind = LOOP_WHILE;
        } else if (p[1] == 'b' && p[2] == 'r') {
            if (!open) {
                message_write("%%!BREAK outside of any !WHILE loop");
                return fail();
            }
            kind = LOOP_BREAK;
        } else if (std::strncmp(p + 1, "endw", 4) == 0) {
            if (!open) {
                message_write("%%!ENDWHILE with no preceding !WHILE in '%s'", buffer_name);
                return fail();
            }
            for (bool moved_while = false; !moved_while;) {
                LoopRecord* r = open;
                open = r->next;
                r->endwhile_line = i;
                r->next = closed;
                closed = r;
                moved_while = r->kind == LOOP_WHILE;
            }
            continue;
        } else {
            continue;
        }
        LoopRecord* r = heap_new<LoopRecord>();
        if (!r) {
            message_write("%%Out of memory during while scan");
            return fail();
        }
        // The record's own line, for a !break as well as for a !while; record_at finds both by it.
        r->while_line = i;
        r->endwhile_line = -1;
        r->kind = kind;
        r->next = open;
        open = r;
    }
    // A !break is accepted only inside an open loop, so whatever is left here includes a !while.
    if (open) {
        message_write("%%!WHILE with no matching !ENDWHILE in '%s'", buffer_name);
        return fail();
    }
    return true;
}

const LoopRecord* record_at(const LoopRecord* records, int32_t line) {
    for (const LoopRecord* r = records; r; r = r->next)
        if (r->while_line == line) return r;
    return nullptr;
}

const LoopRecord* loop_ending_at(const LoopRecord* records, int32_t line) {
    // The kind matters because a loop's breaks carry the same endwhile_line as its !while.
    for (const LoopRecord* r = records; r; r = r->next)
        if (r->kind == LOOP_WHILE && r->endwhile_line == line) return r;
    return nullptr;
}

// Compares only as many characters as the directive's name has, so longer words match too. No name
// is a prefix of another, so the order of the table does not affect the match.
int directive_of(const char* word) {
    for (int d = 0; d < DIRECTIVE_COUNT; ++d)
        if (std::strncmp(word, directive_names[d], std::strlen(directive_names[d])) == 0) return d;
    return -1;
}

// Reads from command_line_rest, which carry_out has set to the text after the directive.
bool condition_holds() {
    char value[STRING_SIZE];
    read_macro_argument(value);
    return text_to_bool(value) != 0;
}

}  // namespace

// Keeps the name beside the pointer so that store_line can tell whether the buffer is still the
// same one. From here on run_lines stores lines instead of running them, until !endm.
void store_into(Buffer* b) {
    storing_macro = true;
    macro_store_buffer = b;
    copy_bounded_string(macro_store_name, b->name, BUFFER_NAME_SIZE - 1);
}

namespace {

// Appends a line of exactly that text to the buffer that the lines are stored into.
int store_line(const char* text) {
    // By record and name: a buffer made later at the same address is not the one.
    if (!buffer_exists(macro_store_buffer) || std::strcmp(macro_store_buffer->name, macro_store_name) != 0) {
        // Ends the storing as well, or every later script line would be sent to the missing
        // buffer.
        storing_macro = false;
        macro_store_buffer = nullptr;
        message_write("Macro buffer no longer exists");
        return FALSE;
    }
    int32_t length = int32_t(std::strlen(text));
    Line* l = allocate_line(length);
    if (!l) {
        message_write("Out of memory while storing macro");
        return FALSE;
    }
    std::memcpy(l->text(), text, size_t(length));
    mark_if_restricted(macro_store_buffer);
    Line* header = macro_store_buffer->header;
    // The lines form a ring through header, so inserting just before header appends at the end,
    // also when the buffer is empty.
    l->next = header;
    l->prev = header->prev;
    header->prev->next = l;
    header->prev = l;
    for_each_window([&](Window* w) {
        if (w->buffer == macro_store_buffer) w->update_flags |= UPDATE_ALL;
    });
    return TRUE;
}

// Where a jump goes: after the line that begins with '*' and the whole label.
int32_t line_after_label(const ScriptCopy& script, const char* label) {
    size_t length = std::strlen(label);
    // Searches from the top, so a jump can go backwards and the first match wins. The '*' must be
    // in the first column, as blanks are not skipped here. A label on the last line gives
    // script.count, which ends the run normally.
    for (int32_t i = 0; i < script.count; ++i) {
        const char* p = script.line(i);
        if (p[0] == '*' && std::strncmp(p + 1, label, length) == 0) return i + 1;
    }
    return -1;
}

int internal_loop_error() {
    message_write("%%Internal While loop error");
    return FALSE;
}

// Carries out a directive; next is the line to go on with. FALSE ends the run.
int carry_out(int directive, int32_t line, const ScriptCopy& script, const LoopRecord* loops,
              const char* rest, int32_t& next, bool& returned) {
    command_line_rest = rest;
    switch (directive) {
    case IF:
        // An !if inside skipped text only deepens the count, without evaluating its condition, so
        // that its !endif is matched with it. A false !if gives 1, a nested one 2, its !endif 1
        // again, and the outer !else then gives 0.
        if (skip_level > 0) {
            if (skip_level < INT16_MAX) ++skip_level;
        } else if (!condition_holds()) {
            skip_level = 1;
        }
        break;
    case ELSE:
        // At 0 the first branch has just run, so the other is skipped; at 1 this !if was false, so
        // its other branch runs. A deeper level belongs to an !if inside skipped text and stays as
        // it is.
        if (skip_level == 0) skip_level = 1;
        else if (skip_level == 1) skip_level = 0;
        break;
    case ENDIF:
        if (skip_level > 0) --skip_level;
        break;
    case GOTO:
        if (skip_level == 0) {
            next_token(rest, goto_label);
            next = line_after_label(script, goto_label);
            if (next < 0) {
                message_write("%%No such label");
                return FALSE;
            }
        }
        break;
    case RETURN:
        if (skip_level == 0) returned = true;
        break;
    case WHILE: {
        const LoopRecord* r = record_at(loops, line);
        if (!r) return internal_loop_error();
        // A skipped loop is jumped over whole, just like one whose condition is false, so its body
        // never touches skip_level.
        if (skip_level > 0 || !condition_holds()) next = r->endwhile_line + 1;
        break;
    }
    case ENDWHILE:
        if (skip_level > 0) {
            --skip_level;
        } else {
            const LoopRecord* r = loop_ending_at(loops, line);
            if (!r) return internal_loop_error();
            // Back to the !while line itself, not the line after it, so that the condition is
            // evaluated again.
            next = r->while_line;
        }
        break;
    case BREAK:
        if (skip_level == 0) {
            const LoopRecord* r = record_at(loops, line);
            if (!r) return internal_loop_error();
            next = r->endwhile_line + 1;
        }
        break;
    case FORCE:
        // The status is dropped on purpose of the directive: a failing command does not end the
        // run, though command_status still records it.
        run_command_line(rest);
        break;
    default: break;
    }
    return TRUE;
}

// Runs the copied lines. A failing command line leaves its number in failed_line.
int run_lines(const ScriptCopy& script, const LoopRecord* loops, int32_t& failed_line) {
    for (int32_t i = 0; i < script.count;) {
        // A script that loops for ever still lets the session end keep the work.
        host::safe_point();
        // The hook, when set, is asked before every line, blank ones and comments included; false
        // ends the run without marking a failing line.
        if (script_line_hook && !script_line_hook()) return FALSE;
        const char* p = skip_blanks(script.line(i));
        int32_t next = i + 1;
        if (!*p || *p == ';') {
            i = next;
            continue;
        }
        int directive = -1;
        if (*p == '!') {
            // Directives are recognised before the storing test below, so an unknown one ends the
            // run even while lines are being stored.
            directive = directive_of(p + 1);
            if (directive < 0) {
                message_write("%%Unknown Directive");
                return FALSE;
            }
        }
        // Tested before storing_macro, since this is the directive that ends the storing. All
        // others are stored as text to take effect when the stored macro runs.
        if (directive == ENDM) {
            storing_macro = false;
            macro_store_buffer = nullptr;
        } else if (storing_macro) {
            // Stores from p, so leading blanks are dropped; blank lines and ';' comments were
            // passed over above and are not stored.
            if (store_line(p) != TRUE) return FALSE;
        } else if (*p == '*') {
            // a label
        } else if (directive >= 0) {
            const char* rest = p + 1;
            while (*rest && *rest != ' ' && *rest != '\t') ++rest;
            bool returned = false;
            if (carry_out(directive, i, script, loops, rest, next, returned) != TRUE) return FALSE;
            if (returned) return TRUE;
        } else {
            int status = run_command_line(p);
            if (status != TRUE) {
                failed_line = i;
                return status;
            }
        }
        i = next;
    }
    return TRUE;
}

// Point of every window on the buffer, and the buffer's own, to the start of the line.
void show_failing_line(Buffer* b, const char* name, int32_t index) {
    // The script may have removed its own buffer, or another may now have its address, so both
    // pointer and name are checked before use.
    if (!buffer_exists(b) || std::strcmp(b->name, name) != 0) return;
    Line* l = b->header->next;
    // The index counts lines of the copy; if the run shortened the buffer, the walk stops at
    // header.
    for (int32_t i = 0; i < index && l != b->header; ++i) l = l->next;
    for_each_window([&](Window* w) {
        if (w->buffer != b) return;
        w->point_line = l;
        w->point_offset = 0;
        w->update_flags |= UPDATE_ALL;
    });
    b->point_line = l;
    b->point_offset = 0;
}

}  // namespace

bool (*script_line_hook)() = nullptr;

int run_command_line(const char* text) {
    // A skipped line counts as success, so that the run goes on to its next line.
    if (skip_level > 0) return TRUE;
    if (nesting_depth >= NESTING_LIMIT) {
        message_write("%%Macros nested too deeply");
        return FALSE;
    }
    ++nesting_depth;
    // The caller may be partway through a line of its own and needs its reading position back
    // afterwards.
    const char* saved_rest = command_line_rest;
    command_line_rest = text;
    // Shifts the flags as one command follows another: the new command sees what the previous one
    // set and starts with none of its own.
    last_command_flags = this_command_flags;
    this_command_flags = 0;

    char value[STRING_SIZE];
    read_macro_argument(value);
    int f = FALSE;
    int16_t n = 1;
    // A first token that is not a command name is the numeric argument: "3 some-command" gives n =
    // 3 and f = TRUE. Without one, the command gets n = 1 and f = FALSE.
    if (token_kind(value) != TOKEN_COMMAND_NAME) {
        n = text_to_int(token_value(value));
        f = TRUE;
        read_macro_argument(value);
    }
    int status = FALSE;
    if (CommandFunction command = function_for_command_name(value)) {
        bool saved_mode = command_line_mode;
        // Makes readers such as read_binding_key take their input from this line rather than from
        // the keyboard. The old mode is put back because calls nest.
        command_line_mode = true;
        status = command(f, n);
        // Set after the command returns, so a command that ran a script leaves its own status
        // here, not that of the script's last line.
        command_status = int16_t(status);
        command_line_mode = saved_mode;
    } else {
        message_write("[No such Function]");
    }
    command_line_rest = saved_rest;
    --nesting_depth;
    return status;
}

void free_loop_records(LoopRecord* first) {
    while (first) {
        LoopRecord* next = first->next;
        heap_delete(first);
        first = next;
    }
}

int run_script_buffer(Buffer* b) {
    skip_level = 0;
    // Released however the run ends: an end of the session at a safe point unwinds
    // through here in the tests' host.
    struct Held {
        ScriptCopy script;
        LoopRecord* loops = nullptr;
        ~Held() {
            release_copy(script);
            free_loop_records(loops);
        }
    } held;
    ScriptCopy& script = held.script;
    if (!copy_script(b, script)) {
        message_write("%%Out of Memory during macro execution");
        return FALSE;
    }
    // Kept because b may be gone by the time a failing line is shown.
    char name[BUFFER_NAME_SIZE];
    std::strcpy(name, b->name);
    LoopRecord*& loops = held.loops;
    if (!pair_loops(script, name, loops)) return FALSE;
    // The first run_command_line shifts this value back into last_command_flags, so the script's
    // first command sees the flags from before the script was started.
    this_command_flags = last_command_flags;
    const char* saved_rest = command_line_rest;
    int32_t failed_line = -1;
    int status;
    {
        // Text a restricted script left behind cannot do later what that script could not.
        RestrictedScope marked(b->flags & BUFFER_RESTRICTED);
        status = run_lines(script, loops, failed_line);
    }
    if (failed_line >= 0) show_failing_line(b, name, failed_line);
    command_line_rest = saved_rest;
    // An !if left open by the script must not make the caller skip its remaining lines.
    skip_level = 0;
    return status;
}

int execute_command_line(int, int) {
    char line[STRING_SIZE];
    int status = reply_line(": ", line, STRING_SIZE);
    if (status != TRUE) return status;
    // Without this, a leftover skip level would make run_command_line ignore the line and report
    // success.
    skip_level = 0;
    return run_command_line(line);
}

int execute_named_command(int f, int n) {
    message_write(": ");
    CommandFunction command = read_command_name();
    if (!command) {
        message_write("[No such function]");
        return FALSE;
    }
    // A command line of nothing but this command's name would nest one call per token.
    if (nesting_depth >= NESTING_LIMIT) {
        message_write("%%Macros nested too deeply");
        return FALSE;
    }
    ++nesting_depth;
    int status = command(f, n);
    --nesting_depth;
    return status;
}

// macro_store_name can stay, since store_into rewrites it for each recording; script_line_hook
// also stays as it was set.
void reset_scripts() {
    skip_level = 0;
    goto_label[0] = '\0';
    storing_macro = false;
    macro_store_buffer = nullptr;
    command_status = TRUE;
    nesting_depth = 0;
}
