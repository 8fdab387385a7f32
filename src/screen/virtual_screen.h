// The virtual screen and the redisplay: what the windows show is drawn into rows of
// characters, and only the rows that changed are written to the screen.
#pragma once

#include <cstdint>

#include "screen/display_state.h"

struct Window;

inline constexpr uint16_t ROW_CHANGED = 0x01;  // must be written to the screen
inline constexpr uint16_t ROW_SHIFTED = 0x02;  // shows a sideways-shifted cursor line

// One screen row above the message line. Its characters follow the record, room for
// the terminal's max_columns of them.
struct VideoRow {
    uint16_t flags;
    int16_t fg_shown;
    int16_t bg_shown;
    int16_t fg_wanted;
    int16_t bg_wanted;
    unsigned char* text() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* text() const { return reinterpret_cast<const unsigned char*>(this + 1); }
};

// max_last_row rows; entry i is screen row i. The message line has none.
extern VideoRow** virtual_screen;

// Where the next character is drawn. Display columns are 32-bit: lines may be long.
extern int16_t virtual_row;
extern int32_t virtual_col;  // negative while a shifted line is drawn, may pass columns
extern int32_t tab_offset;   // nonzero only while a shifted line is drawn
// The cursor: its screen row, point's display column, and the display column shown in
// screen column 0 of a shifted cursor row.
extern int16_t cursor_row;
extern int32_t cursor_col;
extern int32_t cursor_line_shift;

// Opens the terminal and allocates the virtual screen; ends the program with status 1
// when there is no memory for it.
void open_virtual_screen();
// Leaves the screen for the command interpreter: message line erased, cursor at its
// start, terminal closed.
void close_virtual_screen();
// Brings the screen up to date. Unless forced, gives way to a waiting key or a playing
// keyboard macro. Returns TRUE.
int update_display(int force);
void mark_mode_lines_changed();
int update_screen(int f, int n);

// The drawing steps, open to the tests.
void virtual_move(int row, int32_t column);
void virtual_put_char(int c);
void virtual_erase_to_eol();
int reframe_window(Window* w);
void draw_mode_line(Window* w);
void locate_cursor();

void reset_virtual_screen();
