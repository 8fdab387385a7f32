// The message line: the last screen row, where commands report and prompts ask.
#pragma once

#include <cstdint>

extern bool message_shown;
// The message showing was written after a full repaint was asked for, so that repaint
// shows it again: it is news about what the repaint follows.
extern bool message_outlives_repaint;
extern bool display_commands;  // $discmd

// One argument of a message format: a number or a text. The formatter knows how many
// it was given and of which kind, so a format from a script can never make it read an
// argument that is not there.
struct MessageArg {
    enum Kind : uint8_t { NUMBER, TEXT } kind;
    int64_t number;
    const char* text;
    MessageArg(int value) : kind(NUMBER), number(value), text(nullptr) {}
    MessageArg(long value) : kind(NUMBER), number(value), text(nullptr) {}
    MessageArg(unsigned value) : kind(NUMBER), number(value), text(nullptr) {}
    MessageArg(const char* value) : kind(TEXT), number(0), text(value) {}
};

void move_cursor(int row, int column);
void erase_message_line();
// Formats a message and shows it: "%d" (16-bit signed), "%x" (16-bit, hexadecimal),
// "%D" (64-bit signed, for counts of files past 2 GiB), "%f" (16-bit hundredths),
// "%s" (text) and "%%". A conversion without a fitting argument, an unknown one and a
// trailing '%' are shown as written.
void message_write_args(const char* format, const MessageArg* args, int count);
template <typename... Args>
void message_write(const char* format, Args... args) {
    const MessageArg list[] = {MessageArg(args)..., MessageArg(0)};
    message_write_args(format, list, int(sizeof...(Args)));
}
void message_force(const char* text);
void message_put_string(const char* text);
void message_put_int(int16_t value, int radix);
void message_put_long(int64_t value, int radix);
void message_put_hundredths(int16_t value);

void reset_message_line();
