#include "host/real/emulated_pc.h"

#include <cstring>

namespace host {

namespace {
constexpr uint16_t BLANK = 0x0720;
}

EmulatedPc::EmulatedPc() {
    for (auto& cell : cells) cell = BLANK;
}

void EmulatedPc::set_terminal_rows(int rows) {
    if (rows < 3) rows = 3;
    if (rows > SCREEN_ROWS) rows = SCREEN_ROWS;
    rows_byte = uint8_t(rows - 1);
}

void EmulatedPc::set_terminal_columns(int columns) {
    if (columns < 10) columns = 10;
    if (columns > SCREEN_COLUMNS) columns = SCREEN_COLUMNS;
    terminal_columns = uint16_t(columns);
}

void EmulatedPc::set_cursor(uint8_t row, uint8_t column) {
    cursor_row = row;
    cursor_column = column;
}

// The character goes where the cursor is, in the colour given over the cell's
// background. Past the last column nothing is stored and the cursor stays: the row
// never wraps.
void EmulatedPc::teletype(uint8_t character, uint8_t color) {
    int bottom = rows_byte < SCREEN_ROWS ? rows_byte : SCREEN_ROWS - 1;
    switch (character) {
    case 0x07: bell_pending = true; return;
    case 0x08:
        if (cursor_column > 0) --cursor_column;
        return;
    case 0x0D: cursor_column = 0; return;
    case 0x0A:
        if (cursor_row < bottom) {
            ++cursor_row;
        } else {
            std::memmove(cells, cells + SCREEN_COLUMNS, sizeof(uint16_t) * SCREEN_COLUMNS * bottom);
            for (int c = 0; c < SCREEN_COLUMNS; ++c) cells[bottom * SCREEN_COLUMNS + c] = BLANK;
        }
        return;
    default: break;
    }
    if (cursor_column < SCREEN_COLUMNS && cursor_row < SCREEN_ROWS) {
        uint16_t& cell = cells[cursor_row * SCREEN_COLUMNS + cursor_column];
        cell = uint16_t((cell & 0xF000) | ((color & 0x0F) << 8) | character);
        ++cursor_column;
    }
}

void EmulatedPc::clear_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom,
                              uint8_t right) {
    for (int r = top; r <= bottom && r < SCREEN_ROWS; ++r)
        for (int c = left; c <= right && c < SCREEN_COLUMNS; ++c)
            cells[r * SCREEN_COLUMNS + c] = uint16_t(attribute << 8 | ' ');
}

void EmulatedPc::set_video_mode_3() {
    for (auto& cell : cells) cell = BLANK;
    cursor_row = cursor_column = 0;
}

// An EGA with colour display and 256K answers BH 0, BL 3.
uint16_t EmulatedPc::ega_information(uint16_t) const { return 0x0003; }

// Bits 4 and 5 give the initial video mode: 10 is 80 x 25 colour.
uint16_t EmulatedPc::equipment_list() const { return 0x0020; }

// Bit 3 of the CGA status port flips at every read, so a wait for the retrace ends.
uint8_t EmulatedPc::read_port(uint16_t port) {
    if (port != CGA_STATUS_PORT) return 0;
    retrace_bit_ ^= 0x08;
    return retrace_bit_;
}

}  // namespace host
