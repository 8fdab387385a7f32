/*
 * Asks for things on the message line and edits what is typed there. The yes/no question and the
 * name reader work on raw characters, while the reply editor reads whole keys so that it can
 * compare them with a given terminator. The editors track the answer and its echo apart: the
 * column counts what the echo would take on an endless line, and drawing stops at the screen's
 * edge. Erasing therefore needs the same column that drawing was given. The real cursor is kept in
 * physical_col, which also tells where the prompt ended.
 */
#include "keys/prompts.h"

#include <cstring>

#include "core/buffer.h"
#include "core/command_loop.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "macro/tokens.h"
#include "screen/message_line.h"
#include "screen/terminal.h"

bool display_input = true;
uint16_t quote_key = 0x11;  // ^Q

namespace {

// 119 question characters, the 8 of " [y/n]? " and the NUL make exactly 128.
constexpr int QUESTION_SIZE = 128;
constexpr int QUESTION_LIMIT = 119;
constexpr int COMMAND_NAME_LIMIT = 127;
constexpr uint16_t NEWLINE = 0x0A;
constexpr uint16_t BACKSPACE = 0x08;
constexpr uint16_t DEL = 0x7F;
constexpr uint16_t ERASE_LINE = 0x15;  // ^U

uint16_t abort_char() { return key_code_to_char(abort_key); }

// Echoes stop before the last column of the message line, as messages do, so they
// never run past the screen's width. Characters beyond are kept in the answer, unseen.
// An echo is placed by the column where it would begin on a line wide enough.
int cells_before_limit(int column, int width) {
    // With 80 columns, an echo of width 2 at column 78 gets 1 cell, and at column 79 none.
    int room = terminal.columns - 1 - column;
    return room <= 0 ? 0 : room < width ? room : width;
}

// Columns the echo of a reply character takes: ^X form 2, "<NL>" 4, others 1.
int echo_width(unsigned char c) {
    if (c == NEWLINE) return 4;
    return c < 0x20 ? 2 : 1;
}

// Draws what fits and moves physical_col by the cells drawn; the caller advances its own column by
// the full width.
void echo_reply_char(unsigned char c, int column) {
    char text[5];
    if (c == NEWLINE) {
        std::strcpy(text, "<NL>");
    } else if (c < 0x20) {
        text[0] = '^';
        // Flipping bit 0x40 gives the letter: 0x01 shows as ^A.
        text[1] = char(c ^ 0x40);
        text[2] = '\0';
    } else {
        text[0] = char(c);
        text[1] = '\0';
    }
    int shown = cells_before_limit(column, echo_width(c));
    text[shown] = '\0';
    echo_if_input_shown(text);
    if (display_input) physical_col = int16_t(physical_col + shown);
}

// Takes the column where the echo began, so the caller steps back before the call. The same cut as
// in drawing then tells how many cells are really on the screen.
void erase_reply_char(unsigned char c, int column) {
    int width = echo_width(c);
    int shown = cells_before_limit(column, width);
    if (shown < width) {
        for (int i = 0; i < shown; ++i) echo_if_input_shown("\b \b");
    } else {
        echo_if_input_shown("\b \b");
        if (width > 1) echo_if_input_shown("\b \b");
        // Two cells went above; the other two of "<NL>" go here.
        if (c == NEWLINE) echo_if_input_shown("\b\b  \b\b");
    }
    if (display_input) physical_col = int16_t(physical_col - shown);
}

void put_name_char(int c, int column) {
    if (cells_before_limit(column, 1) == 0) return;
    terminal.put_char(c);
    ++physical_col;
}

// Must get the column its character was put at: one not drawn for lack of room is then not wiped
// either, and physical_col stays right.
void erase_name_char(int column) {
    if (cells_before_limit(column, 1) == 0) return;
    terminal.put_char('\b');
    terminal.put_char(' ');
    terminal.put_char('\b');
    --physical_col;
}

// A length of 0 matches every name, so a space typed first completes over the whole table.
bool begins_with(const char* name, const char* text, int length) {
    return std::strncmp(name, text, size_t(length)) == 0;
}

// Completion over the run of neighbouring entries that begin with the typed text.
// Returns the command when the run holds exactly one entry.
CommandFunction complete(const CommandEntry* table, char* typed, int& n, int start) {
    // The table ends at an entry with an empty name. Names with the same beginning must stand
    // together, since the run stops at the first one that differs.
    const CommandEntry* first = table;
    while (first->name[0] && !begins_with(first->name, typed, n)) ++first;
    if (!first->name[0]) {
        terminal.beep();
        terminal.flush();
        return nullptr;
    }
    const CommandEntry* last = first;
    while (last[1].name[0] && begins_with(last[1].name, typed, n)) ++last;
    if (last == first) {
        // The rest of the name is shown but not added to typed: the caller returns the command at
        // once.
        for (int i = n; first->name[i]; ++i) put_name_char(static_cast<unsigned char>(first->name[i]), start + i);
        terminal.flush();
        return first->function;
    }
    // Adds characters while the whole run agrees: for next-line and next-page, "n" grows to
    // "next-" and stops where 'l' meets 'p'. The names share their first n characters, so name[n]
    // is at most their NUL.
    while (n < COMMAND_NAME_LIMIT && first->name[n]) {
        char next = first->name[n];
        bool agreed = true;
        for (const CommandEntry* e = first + 1; e <= last; ++e)
            if (e->name[n] != next) agreed = false;
        if (!agreed) break;
        put_name_char(static_cast<unsigned char>(next), start + n);
        typed[n++] = next;
        typed[n] = '\0';
    }
    terminal.flush();
    return nullptr;
}

}  // namespace

char* copy_doubling_percent(char* destination, const char* text, int size) {
    // With no room even for the NUL, the destination is left untouched.
    if (size <= 0) return destination;
    int n = 0;
    for (; *text; ++text) {
        int width = *text == '%' ? 2 : 1;
        // With size 4, "ab%" becomes "ab": the pair would need 4 characters where 3 fit.
        if (n + width > size - 1) break;
        destination[n++] = *text;
        if (width == 2) destination[n++] = '%';
    }
    destination[n] = '\0';
    return destination;
}

void echo_if_input_shown(const char* text) {
    if (!display_input) return;
    for (; *text; ++text) terminal.put_char(static_cast<unsigned char>(*text));
}

void echo_if_commands_shown(const char* text) {
    if (!display_commands) return;
    for (; *text; ++text) terminal.put_char(static_cast<unsigned char>(*text));
}

// Shows the question again after a key that decides nothing.
int ask_yes_no(const char* question) {
    char text[QUESTION_SIZE];
    int length = 0;
    while (length < QUESTION_LIMIT && question[length]) {
        text[length] = question[length];
        ++length;
    }
    std::strcpy(text + length, " [y/n]? ");
    for (;;) {
        message_write(text);
        uint16_t c = read_raw_key();
        if (c == 0) {
            // An extended key is one key, and never an answer: its scan code may well
            // be a 'Y'.
            if (key_code_of_scan_code(read_raw_key()) == abort_key) return ABORTED;
            continue;
        }
        if (c == abort_char()) return ABORTED;
        if (c == 'y' || c == 'Y') return TRUE;
        if (c == 'n' || c == 'N') return FALSE;
    }
}

int reply_line(const char* prompt, char* buffer, int size) {
    return read_argument(prompt, buffer, size, char_to_key_code(NEWLINE));
}

int reply_line_until(const char* prompt, char* buffer, int size, KeyCode terminator) {
    return read_argument(prompt, buffer, size, terminator);
}

int read_reply_string(const char* prompt, char* buffer, int size, KeyCode terminator) {
    int n = 0;
    bool quoted = false;
    message_write(prompt);
    int column = physical_col;  // where the next echo begins
    for (;;) {
        KeyCode key = read_one_key();
        // Done before the terminator test, so Return ends a reply whose terminator is newline, and
        // otherwise goes into the answer as a newline.
        if (key == control_key('M')) key = char_to_key_code(NEWLINE);
        // A quoted terminator falls through and is stored like an ordinary character.
        if (key == terminator && !quoted) {
            if (size > 0) buffer[n] = '\0';
            message_write("");
            terminal.flush();
            return n > 0 ? TRUE : FALSE;
        }
        uint16_t c = key_code_to_char(key);
        if (quoted) {
            quoted = false;
        } else if (c == abort_char()) {
            // The buffer gets no NUL on this path, so it must not be read after ABORTED.
            abort_command(FALSE, 1);
            terminal.flush();
            return ABORTED;
        } else if (c == BACKSPACE || c == DEL) {
            if (n > 0) {
                unsigned char last = static_cast<unsigned char>(buffer[--n]);
                // Steps back by the full width even if part of the echo lay past the edge,
                // mirroring the advance made when the character was stored.
                column -= echo_width(last);
                erase_reply_char(last, column);
                terminal.flush();
            }
            continue;
        } else if (c == ERASE_LINE) {
            while (n > 0) {
                unsigned char last = static_cast<unsigned char>(buffer[--n]);
                column -= echo_width(last);
                erase_reply_char(last, column);
            }
            terminal.flush();
            continue;
        } else if (c == quote_key) {
            quoted = true;
            continue;
        }
        // One place is kept for the NUL. Once the buffer is full, further characters are dropped
        // without echo, while the editing keys still work.
        if (n < size - 1) {
            buffer[n++] = char(c);
            echo_reply_char(static_cast<unsigned char>(c), column);
            column += echo_width(static_cast<unsigned char>(c));
            terminal.flush();
        }
    }
}

CommandFunction read_command_name() { return read_command_name_in(command_table); }

CommandFunction read_command_name_in(const CommandEntry* table) {
    // Inside a command line the name is taken from that line instead of being typed.
    if (command_line_mode) {
        char name[STRING_SIZE];
        read_macro_argument(name);
        return function_for_command_name(name, table);
    }
    char typed[COMMAND_NAME_LIMIT + 1];
    int n = 0;
    typed[0] = '\0';
    const int start = physical_col;  // where the echo of the name begins
    for (;;) {
        uint16_t c = read_raw_key();
        // Return arrives as raw 0x0D here, not turned into newline. The name is looked up as
        // typed, without completion.
        if (c == 0x0D) return function_for_command_name(typed, table);
        if (c == abort_char()) {
            abort_command(FALSE, 1);
            terminal.flush();
            return nullptr;
        }
        if (c == BACKSPACE || c == DEL) {
            if (n > 0) {
                typed[--n] = '\0';
                erase_name_char(start + n);
                terminal.flush();
            }
        } else if (c == ERASE_LINE) {
            while (n > 0) {
                typed[--n] = '\0';
                erase_name_char(start + n);
            }
            terminal.flush();
        } else if (c == ' ') {
            // A unique match is returned without waiting for Return; otherwise typed may have
            // grown and editing goes on.
            if (CommandFunction f = complete(table, typed, n, start)) return f;
        } else if (c >= 0x21 && c <= 0xFF && n < COMMAND_NAME_LIMIT) {
            put_name_char(c, start + n);
            typed[n++] = char(c);
            typed[n] = '\0';
            terminal.flush();
        }
    }
}

// These repeat the initial values at the top of the file and have to change with them.
void reset_prompts() {
    display_input = true;
    quote_key = 0x11;
}
