// The PC text console that the editor drives, emulated in memory: one array of cells
// behind both screen-memory segments, the BIOS cursor, teletype output, window
// clearing, the adapter's answers and the retrace bit. The presenter shows the cells
// on the real terminal.
#pragma once

#include <cstdint>

#include "host/host.h"

namespace host {

class EmulatedPc {
public:
    EmulatedPc();

    // The real terminal's height, as the BIOS reports it: rows minus one, the rows
    // taken as 3 to 50; and its width, taken as 10 to 80.
    void set_terminal_rows(int rows);
    void set_terminal_columns(int columns);

    uint16_t cells[SCREEN_ROWS * SCREEN_COLUMNS];
    uint8_t cursor_row = 0;
    uint8_t cursor_column = 0;
    uint8_t rows_byte = 24;
    uint16_t terminal_columns = 80;
    bool bell_pending = false;  // a BEL was written and not yet sounded

    void set_cursor(uint8_t row, uint8_t column);
    void teletype(uint8_t character, uint8_t color);
    void clear_window(uint8_t attribute, uint8_t top, uint8_t left, uint8_t bottom, uint8_t right);
    void set_video_mode_3();
    uint16_t ega_information(uint16_t bx) const;
    uint16_t equipment_list() const;
    uint8_t read_port(uint16_t port);

private:
    uint8_t retrace_bit_ = 0;
};

}  // namespace host
