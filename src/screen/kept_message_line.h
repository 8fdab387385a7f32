// The message line kept through a full repaint or a change of the screen's size: the
// text on it and, when a prompt is open, where its cursor stands.
#pragma once

#include <cstdint>

struct KeptMessageLine {
    bool kept = false;
    bool cursor_on_line = false;
    int16_t cursor_col = 0;
    int length = 0;  // trailing blanks not counted
    unsigned char text[80] = {};
};

// The message line as it stands, when a message or a prompt is showing on it.
KeptMessageLine keep_message_line();
// Writes a kept line on the message line of the screen as it is now, as far as it
// fits, and puts a prompt's cursor back.
void show_kept_message_line(const KeptMessageLine& line);
