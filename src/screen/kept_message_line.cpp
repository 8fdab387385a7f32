/*
 * Saves the text and cursor of the message line by reading them off the screen, and writes them
 * back after a repaint or a change of size. keep_message_line must run while the old screen still
 * stands; its result is all that show_kept_message_line needs, and does nothing when no message
 * was showing.
 */
#include "screen/kept_message_line.h"

#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"

KeptMessageLine keep_message_line() {
    KeptMessageLine line;
    if (!message_shown) return line;
    line.kept = true;
    // A message never reaches the last cell of its row.
    int width = terminal.columns - 1;
    // The text array limits what is kept, so cells beyond the 80th of a wider screen are dropped.
    if (width > int(sizeof line.text)) width = int(sizeof line.text);
    pc_read_row(terminal.last_row, line.text, width);
    line.length = width;
    while (line.length > 0 && line.text[line.length - 1] == ' ') --line.length;
    line.cursor_on_line = physical_row == terminal.last_row;
    line.cursor_col = physical_col;
    return line;
}

void show_kept_message_line(const KeptMessageLine& line) {
    if (!line.kept) return;
    int16_t row = physical_row, column = physical_col;
    terminal.set_foreground(7);
    terminal.set_background(0);
    move_cursor(terminal.last_row, 0);
    for (int i = 0; i < line.length && physical_col < terminal.columns - 1; ++i) {
        terminal.put_char(line.text[i]);
        ++physical_col;
    }
    terminal.erase_to_eol();
    message_shown = true;
    if (line.cursor_on_line) {
        // A narrower screen pulls the prompt's cursor in: column 70 on a screen of 40 columns
        // becomes 39.
        int at = line.cursor_col < terminal.columns - 1 ? line.cursor_col : terminal.columns - 1;
        move_cursor(terminal.last_row, at < 0 ? 0 : at);
    } else if (row <= terminal.last_row && column < terminal.columns) {
        move_cursor(row, column);  // back where it stood, with point
    }
    terminal.flush();
}
