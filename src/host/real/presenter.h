// Shows the emulated PC screen on the real terminal through curses: each byte through
// the PC character set, each attribute as terminal colours, the cursor where the BIOS
// cursor is. Only cells that changed since the last draw are sent.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "host/host.h"

namespace host {

class Presenter {
public:
    // Takes over the terminal on standard output; false when it cannot be driven.
    bool start();
    // Gives the terminal back as it was found.
    void stop();
    // Hands the terminal over to another program, and takes it back afterwards.
    void suspend();
    void resume();
    // The terminal modes now in force are the ones to come back to after a suspend.
    void keep_terminal_modes();
    bool active() const { return active_; }

    void draw(const uint16_t* cells, int cursor_row, int cursor_column);
    // The next draw repaints every cell (the terminal's contents are not known).
    void repaint_all() { repaint_all_ = true; }
    // Takes the terminal's size anew; when it has changed, the next draw repaints.
    void take_new_size();
    void bell();

    // The terminal's height in rows and width in columns.
    int rows() const;
    int columns() const;
    // The key sequences the terminal's description names, with the PC scan code of each.
    std::vector<std::pair<std::string, uint8_t>> key_sequences() const;
    // Output that resets attributes and colours, blanks the last row and puts the
    // cursor at its start, shows it and leaves the full-screen mode, as leaving the
    // editor does; and
    // the output that enters that mode again. Padding is done as the terminal needs.
    std::string leave_sequence() const;
    std::string enter_sequence() const;

private:
    // The curses cells of every byte in the attribute.
    void make_cells(uint8_t attribute);
    void prepare_attribute(uint8_t attribute);

    bool active_ = false;
    bool repaint_all_ = true;
    bool utf8_ = false;
    bool colors_ = false;
    int color_count_ = 0;
    int pair_limit_ = 0;
    int next_pair_ = 1;
    int last_cursor_row_ = -1;
    int last_cursor_column_ = -1;
    uint16_t shown_[SCREEN_ROWS * SCREEN_COLUMNS] = {};
    // Per PC attribute: curses attributes and colour pair, made on first use.
    struct Look {
        bool made = false;
        unsigned attributes = 0;
        short pair = 0;
    } looks_[256];
    // (foreground, background) of pairs 1..; no more than one per attribute.
    std::pair<int, int> pairs_[256] = {};
    int pair_count_ = 0;
};

}  // namespace host
