/*
 * Draws text by composing a row of character and attribute cells in cell_buffer and copying it
 * into screen memory, while the cursor, single characters, the beep and the page erase go through
 * host calls. pc_open runs pc_init_screen, which picks the adapter, fills row_addresses and sets
 * the screen size; the row writers need those addresses, so it must come first. adapter_type then
 * steers how attributes are built, whether writes wait for a retrace and whether closing resets
 * the video mode.
 */
#include "screen/pc_display.h"

#include <cstring>

#include "core/editor_state.h"
#include "core/screen_size.h"
#include "core/status.h"
#include "host/host.h"
#include "screen/display_state.h"
#include "screen/terminal.h"

// -1 equals no ADAPTER_ value, so the first pc_init_screen cannot return early as "already set".
int16_t adapter_type = -1;
bool ega_present = false;
int16_t reported_rows = 0;
int16_t current_fg_attr = -1;
int16_t current_bg_attr = -1;
char resolution_name[16] = "";
bool avoid_flicker = false;
bool reverse_video_available = false;

namespace {

constexpr const char* adapter_names[] = {"CGA", "MONO", "EGA"};
// Swaps bits 0 and 2 of a color number: 1 becomes 4 and 3 becomes 6, while 0, 2, 5 and 7 stay.
constexpr int16_t color_map[8] = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr int ROW_CELLS = 80;

uint16_t* screen_memory_base = nullptr;
uint16_t* row_addresses[50];
uint16_t cell_buffer[ROW_CELLS];

host::Host& pc() { return host::current(); }

// Waits for the start of a vertical retrace, so a CGA does not show snow.
void retrace_wait() {
    if (!avoid_flicker || adapter_type != ADAPTER_CGA) return;
    // Lets a retrace already under way run out, so that the second loop catches the beginning of a
    // full one.
    while (pc().read_port(host::CGA_STATUS_PORT) & 0x08) {
    }
    while (!(pc().read_port(host::CGA_STATUS_PORT) & 0x08)) {
    }
}

// The cap keeps the fill loops inside cell_buffer.
int columns_in_use() { return terminal.columns < ROW_CELLS ? terminal.columns : ROW_CELLS; }

}  // namespace

void pc_open() {
    pc_init_screen(ADAPTER_DETECT);
    // A narrower terminal gives its width, so long lines are cut where it can be seen.
    int columns = pc_read_bios_columns();
    // A terminal 6 columns wide still gets 10; one at least max_columns wide leaves the width
    // alone.
    if (columns < terminal.max_columns) change_screen_width(TRUE, columns < 10 ? 10 : columns);
    reverse_video_available = true;
    console_open();
}

void pc_close() {
    pc_set_foreground(7);
    pc_set_background(0);
    if (adapter_type == ADAPTER_EGA) pc_ega_restore_mode();
    console_close();
}

// Opening the virtual screen calls this slot without a test, so it needs a function even with
// nothing to do.
void pc_open_keyboard() {}
void pc_close_keyboard() {}

void pc_put_char(int c) {
    int color = adapter_type == ADAPTER_MONO ? 7 : current_fg_attr;
    pc().teletype(uint8_t(c), uint8_t(color));
}

void pc_move_cursor(int row, int column) { pc().set_cursor(uint8_t(row), uint8_t(column)); }

void pc_erase_to_eol() {
    uint8_t row, column;
    // The erase starts at the hardware cursor, so the caller must have moved it first.
    pc().get_cursor(row, column);
    // Background goes in the high four bits, foreground in the low: background 4 and foreground 7
    // give 0x47, and a blank cell 0x4720. Both were already mapped by the setters.
    uint16_t attribute = adapter_type == ADAPTER_MONO
                             ? 0x07
                             : uint16_t(((current_bg_attr & 0x0F) << 4) | (current_fg_attr & 0x0F));
    int columns = columns_in_use();
    for (int c = 0; c < columns; ++c) cell_buffer[c] = uint16_t(attribute << 8 | ' ');
    retrace_wait();
    // Past this test columns - column is positive, so the copy size cannot wrap.
    if (column >= columns || row >= 50) return;
    std::memcpy(row_addresses[row] + column, cell_buffer, sizeof(uint16_t) * (columns - column));
}

void pc_erase_page() {
    uint8_t attribute = adapter_type == ADAPTER_MONO
                            ? 0x00
                            : uint8_t(((color_map[global_bg_color & 7] & 0x0F) << 4) |
                                      (color_map[global_fg_color & 7] & 0x0F));
    // The whole screen, also what lies outside a screen made smaller: nothing of an
    // earlier picture may stay there.
    pc().clear_window(attribute, 0, 0, host::SCREEN_ROWS - 1, ROW_CELLS - 1);
}

void pc_beep() { pc().beep(); }

void pc_set_reverse(int) {}

int pc_change_resolution(const char* name) {
    // The index of a name doubles as its ADAPTER_ value, so adapter_names must keep that order.
    for (int type = 0; type < 3; ++type) {
        if (std::strcmp(name, adapter_names[type]) == 0) {
            pc_init_screen(type);
            return TRUE;
        }
    }
    return FALSE;
}

void pc_set_foreground(int color) { current_fg_attr = color_map[color & 7]; }
void pc_set_background(int color) { current_bg_attr = color_map[color & 7]; }

// Takes unmapped colors, unlike the current attributes: fg 1 and bg 4 give 0x14, on a monochrome
// adapter 0x41. text must hold columns_in_use() characters, as no terminator is looked for.
void pc_write_row(int row, const unsigned char* text, int fg, int bg) {
    uint16_t attribute = adapter_type == ADAPTER_MONO
                             ? uint16_t(((bg & 0x0F) << 4) | (fg & 0x0F))
                             : uint16_t(((color_map[bg & 7] & 0x0F) << 4) | (color_map[fg & 7] & 0x0F));
    int columns = columns_in_use();
    for (int c = 0; c < columns; ++c) cell_buffer[c] = uint16_t(attribute << 8 | text[c]);
    retrace_wait();
    if (row < 0 || row >= 50) return;
    std::memcpy(row_addresses[row], cell_buffer, sizeof(uint16_t) * columns);
}

void pc_read_row(int row, unsigned char* text, int count) {
    if (count > ROW_CELLS) count = ROW_CELLS;
    // The low byte of a cell is its character. Rows without an address read as blanks.
    for (int c = 0; c < count; ++c)
        text[c] = row >= 0 && row < 50 && row_addresses[row] ? uint8_t(row_addresses[row][c] & 0xFF) : ' ';
}

void pc_set_palette(const char*) {}

int pc_init_screen(int type) {
    if (type == ADAPTER_DETECT) type = pc_detect_adapter();
    if (type == adapter_type) return TRUE;
    // Refused before anything is changed, so the present screen stays in use.
    if (type == ADAPTER_EGA && !ega_present) return FALSE;
    // Must precede the assignment to adapter_type below, which still names the adapter being left.
    if (adapter_type == ADAPTER_EGA) pc_ega_restore_mode();
    // A mode set blanks the screen and other screen memory shows another picture, so
    // nothing drawn before can be trusted, even when the size stays. Asked for before
    // the size is set, so that a message of that step outlives the repaint.
    full_redraw_pending = true;
    screen_memory_base = pc().screen_memory(type == ADAPTER_MONO ? host::MONO_SCREEN_SEGMENT
                                                                 : host::COLOR_SCREEN_SEGMENT);
    for (int row = 0; row < 50; ++row) row_addresses[row] = screen_memory_base + ROW_CELLS * row;
    switch (type) {
    case ADAPTER_CGA:
    case ADAPTER_MONO: change_screen_size(TRUE, 25); break;
    case ADAPTER_EGA: {
        // Also records reported_rows, which pc_ega_restore_mode consults later.
        int rows = pc_read_bios_rows();
        if (rows == 43) pc_ega_43_line_mode();
        change_screen_size(TRUE, rows);
        break;
    }
    default: change_screen_size(TRUE, pc_read_bios_rows()); break;
    }
    std::strcpy(resolution_name, type <= ADAPTER_EGA ? adapter_names[type] : "");
    adapter_type = int16_t(type);
    return TRUE;
}

int pc_detect_adapter() {
    // Both bits set mean a monochrome adapter.
    if ((pc().equipment_list() & 0x30) == 0x30) return ADAPTER_MONO;
    // Any masked bit left set means no EGA: 0xFF10 handed back unchanged gives 0xFE10.
    ega_present = (pc().ega_information(0xFF10) & 0xFEFC) == 0;
    return ega_present ? ADAPTER_EGA : ADAPTER_OTHER;
}

int pc_read_bios_rows() {
    // The BIOS byte holds the number of the last row, so 24 means 25 rows.
    reported_rows = int16_t(pc().bios_rows_byte() + 1);
    return reported_rows;
}

int pc_read_bios_columns() { return pc().bios_columns(); }

void pc_ega_43_line_mode() {
    // The mode set comes first because it loads the default font and would undo the 8x8 one.
    pc().set_video_mode_3();
    pc().load_8x8_font();
    pc().select_alternate_print_screen();
    pc().set_cursor_shape(0x0607);
    // The first port selects the register, the second writes its value, so the order matters.
    pc().write_port(0x3D4, 0x0A);
    pc().write_port(0x3D5, 6);
}

void pc_ega_restore_mode() {
    // At these heights the mode is left alone, as setting it would drop the screen to 25 rows.
    if (reported_rows == 28 || reported_rows == 30 || reported_rows == 50) return;
    pc().set_video_mode_3();
}

int label_function_key(int, int) { return TRUE; }

void reset_pc_display() {
    // Makes the next pc_init_screen do its full work again, including new row addresses.
    adapter_type = -1;
    ega_present = false;
    reported_rows = 0;
    current_fg_attr = -1;
    current_bg_attr = -1;
    resolution_name[0] = '\0';
    avoid_flicker = false;
    reverse_video_available = false;
    screen_memory_base = nullptr;
}
