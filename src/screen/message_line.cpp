/*
 * Writes to the last screen row through the terminal while tracking the cursor in physical_row and
 * physical_col. message_write_args walks the format and sends characters and converted numbers
 * through bounded_put, which drops what no longer fits. With display_commands off, it and
 * erase_message_line just move the cursor there; message_force switches the flag on for one
 * message.
 */
#include "screen/message_line.h"

#include "screen/display_state.h"
#include "screen/terminal.h"

bool message_shown = false;
bool message_outlives_repaint = false;
bool display_commands = true;

namespace {

constexpr char number_digits[] = "0123456789ABCDEF";

// The bounded write: a message never reaches the last cell of its row.
void bounded_put(int c) {
    if (physical_col < terminal.columns - 1) {
        terminal.put_char(c);
        ++physical_col;
    }
}

void put_unsigned(uint64_t magnitude, uint64_t radix) {
    // The recursion puts the higher digits out first: 26 in radix 16 writes 1, then A. The radix
    // must lie between 2 and 16, the number of digits in number_digits.
    if (magnitude / radix != 0) put_unsigned(magnitude / radix, radix);
    bounded_put(number_digits[magnitude % radix]);
}

}  // namespace

void move_cursor(int row, int column) {
    // This shortcut relies on physical_row and physical_col matching the terminal's real position;
    // code that writes characters must advance physical_col, or a needed move is skipped.
    if (row == physical_row && column == physical_col) return;
    physical_row = int16_t(row);
    physical_col = int16_t(column);
    terminal.move(row, column);
}

void erase_message_line() {
    move_cursor(terminal.last_row, 0);
    if (!display_commands) return;
    terminal.set_foreground(7);
    terminal.set_background(0);
    terminal.erase_to_eol();
    terminal.flush();
    message_shown = false;
    message_outlives_repaint = false;
}

void message_put_int(int16_t value, int radix) {
    uint16_t magnitude = uint16_t(value);
    if (value < 0) {
        bounded_put('-');
        // Widened before the negation, so -32768 gives 32768, which uint16_t can hold.
        magnitude = uint16_t(-int32_t(value));
    }
    put_unsigned(magnitude, uint64_t(radix));
}

void message_put_long(int64_t value, int radix) {
    uint64_t magnitude = uint64_t(value);
    if (value < 0) {
        bounded_put('-');
        // Unsigned negation also covers the lowest int64_t value, which has no positive
        // counterpart.
        magnitude = 0u - magnitude;
    }
    put_unsigned(magnitude, uint64_t(radix));
}

void message_put_hundredths(int16_t value) {
    message_put_int(int16_t(value / 100), 10);
    bounded_put('.');
    int rest = value % 100;
    if (rest < 0) rest = -rest;
    // The tens digit is written even when it is zero, so 105 becomes 1.05 and not 1.5.
    bounded_put('0' + rest / 10);
    bounded_put('0' + rest % 10);
}

void message_write_args(const char* format, const MessageArg* args, int count) {
    if (!display_commands) {
        move_cursor(terminal.last_row, 0);
        return;
    }
    terminal.set_foreground(7);
    terminal.set_background(0);
    move_cursor(terminal.last_row, 0);
    int next = 0;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            bounded_put(static_cast<unsigned char>(*p));
            continue;
        }
        char conversion = p[1];
        if (conversion == '%') {
            bounded_put('%');
            ++p;
            continue;
        }
        bool wants_text = conversion == 's';
        bool known = wants_text || conversion == 'd' || conversion == 'x' || conversion == 'D' ||
                     conversion == 'f';
        const MessageArg* arg = next < count ? &args[next] : nullptr;
        // "%s" needs a text and the other conversions a number. A mismatch leaves next alone, so
        // the argument stays available: "%d %s" given a single text shows "%d" as written and then
        // the text.
        bool fits = known && arg && (arg->kind == MessageArg::TEXT) == wants_text;
        if (!fits) {
            // Shown as written, and no argument is taken for it.
            bounded_put('%');
            continue;
        }
        ++next;
        ++p;
        switch (conversion) {
        case 'd': message_put_int(int16_t(arg->number), 10); break;
        case 'x': message_put_int(int16_t(arg->number), 16); break;
        case 'D': message_put_long(arg->number, 10); break;
        case 'f': message_put_hundredths(int16_t(arg->number)); break;
        case 's':
            for (const char* t = arg->text ? arg->text : ""; *t; ++t)
                bounded_put(static_cast<unsigned char>(*t));
            break;
        }
    }
    terminal.erase_to_eol();
    terminal.flush();
    message_shown = true;
    message_outlives_repaint = full_redraw_pending;
}

void message_force(const char* text) {
    // Putting the earlier setting back, whichever it was, leaves $discmd unchanged by a forced
    // message.
    bool kept = display_commands;
    display_commands = true;
    message_write(text);
    display_commands = kept;
}

void message_put_string(const char* text) {
    for (; *text; ++text) {
        terminal.put_char(static_cast<unsigned char>(*text));
        ++physical_col;
    }
}

void reset_message_line() {
    message_shown = false;
    message_outlives_repaint = false;
    display_commands = true;
}
