// The terminal record: the screen's geometry and the operations through which every
// subsystem reaches the console. Callers always call through a slot at the moment of
// the call, so a slot may be replaced at run time.
#pragma once

#include <cstdint>

struct Terminal {
    int16_t max_last_row;
    int16_t last_row;  // the message line
    int16_t max_columns;
    int16_t columns;
    int16_t margin;
    int16_t scroll_size;
    int16_t pause_count;
    void (*open)();
    void (*close)();
    void (*open_keyboard)();
    void (*close_keyboard)();
    int (*get_char)();
    void (*put_char)(int c);
    void (*flush)();
    void (*move)(int row, int column);
    void (*erase_to_eol)();
    void (*erase_page)();
    void (*beep)();
    void (*set_reverse)(int flag);
    int (*change_resolution)(const char* name);
    void (*set_foreground)(int color);
    void (*set_background)(int color);
};

extern Terminal terminal;

// Where the hardware cursor was last put; 999 and 1000 mean unknown.
extern int16_t physical_row;
extern int16_t physical_col;

void console_open();
void console_close();
void console_flush();
int console_get_char();
int console_key_waiting();

void reset_terminal();
