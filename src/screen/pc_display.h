// The PC display driver: the display slots of the terminal record for an IBM PC text
// screen, reached through the host's emulated BIOS, ports and screen memory.
#pragma once

#include <cstdint>

inline constexpr int ADAPTER_CGA = 0;
inline constexpr int ADAPTER_MONO = 1;
inline constexpr int ADAPTER_EGA = 2;
inline constexpr int ADAPTER_OTHER = 3;
inline constexpr int ADAPTER_DETECT = 9;

extern int16_t adapter_type;
extern bool ega_present;
extern int16_t reported_rows;
extern int16_t current_fg_attr;
extern int16_t current_bg_attr;
extern char resolution_name[16];  // $sres
extern bool avoid_flicker;        // $flicker
extern bool reverse_video_available;

void pc_open();
void pc_close();
void pc_open_keyboard();
void pc_close_keyboard();
void pc_put_char(int c);
void pc_move_cursor(int row, int column);
void pc_erase_to_eol();
void pc_erase_page();
void pc_beep();
void pc_set_reverse(int flag);
int pc_change_resolution(const char* name);
void pc_set_foreground(int color);
void pc_set_background(int color);

void pc_write_row(int row, const unsigned char* text, int fg, int bg);
// The characters of cells 0 to count - 1 of a row, as screen memory holds them.
void pc_read_row(int row, unsigned char* text, int count);
void pc_set_palette(const char* text);
int pc_init_screen(int type);
int pc_detect_adapter();
int pc_read_bios_rows();
int pc_read_bios_columns();
void pc_ega_43_line_mode();
void pc_ega_restore_mode();

int label_function_key(int f, int n);

void reset_pc_display();
