#include "host/real/presenter.h"

#ifndef NCURSES_WIDECHAR
#define NCURSES_WIDECHAR 1
#endif
#if __has_include(<ncursesw/curses.h>)
#include <ncursesw/curses.h>
#else
#include <curses.h>
#endif

#include <langinfo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "host/real/cp437.h"
#include "host/real/padded_output.h"

namespace host {

namespace {

// The PC numbers its colours blue 1 and red 4, the terminal the other way round;
// green, cyan and magenta sit where both agree once bits 0 and 2 are swapped.
int terminal_color(int pc_color) { return ((pc_color & 1) << 2) | (pc_color & 2) | ((pc_color & 4) >> 2); }

// tigetstr gives null for a capability the terminal lacks and -1 for a name that is not a string
// capability; both become "". It needs the terminal description that newterm loads.
std::string capability(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (!value || value == reinterpret_cast<char*>(-1)) return "";
    return value;
}

}  // namespace

bool Presenter::start() {
    std::setlocale(LC_ALL, "");
    const char* codeset = nl_langinfo(CODESET);
    utf8_ = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    SCREEN* screen = newterm(nullptr, stdout, stdin);
    if (!screen) return false;
    // A terminal that cannot put the cursor on a given cell (such as "dumb") would be
    // written to blind.
    if (capability("cup").empty()) {
        endwin();
        delscreen(screen);
        return false;
    }
    active_ = true;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);
    meta(stdscr, TRUE);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    // Curses would poll the keyboard between rows; the editor gives way to typed keys
    // itself, before each row it writes.
    typeahead(-1);
    curs_set(1);
    colors_ = has_colors();
    if (colors_) {
        start_color();
        color_count_ = COLORS;
        pair_limit_ = COLOR_PAIRS;
    }
    repaint_all_ = true;
    // Until its first return from endwin, curses sends out what it has at every cursor
    // move, about 25 writes a frame; coming back from a suspension it keeps a frame
    // whole. So it starts suspended, and the first draw takes it back.
    def_prog_mode();
    endwin();
    return true;
}

void Presenter::stop() {
    if (!active_) return;
    endwin();
    active_ = false;
}

void Presenter::suspend() {
    if (!active_) return;
    // Saves the current modes before endwin restores the shell's, so that resume has something to
    // go back to.
    def_prog_mode();
    endwin();
}

void Presenter::resume() {
    if (!active_) return;
    reset_prog_mode();
    repaint_all_ = true;
}

void Presenter::keep_terminal_modes() {
    if (active_) def_prog_mode();
}

int Presenter::rows() const { return active_ ? LINES : 25; }
int Presenter::columns() const { return active_ ? COLS : 80; }

void Presenter::bell() {
    if (active_) beep();
}

void Presenter::take_new_size() {
    if (!active_) return;
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row == 0 || size.ws_col == 0) return;
    if (size.ws_row == LINES && size.ws_col == COLS) return;
    resize_term(size.ws_row, size.ws_col);
    repaint_all_ = true;
}

void Presenter::prepare_attribute(uint8_t attribute) {
    Look& look = looks_[attribute];
    look.made = true;
    int fg = attribute & 0x07;
    bool bright = attribute & 0x08;
    int bg = (attribute >> 4) & 0x07;
    if (!colors_) {
        // No colours: a background lighter than the text is shown reversed.
        look.attributes = (bg > fg ? A_REVERSE : A_NORMAL) | (bright ? A_BOLD : A_NORMAL);
        return;
    }
    int tfg = terminal_color(fg);
    int tbg = terminal_color(bg);
    if (bright && color_count_ >= 16) tfg += 8;
    else if (bright) look.attributes |= A_BOLD;
    // Curses puts the terminal back in its own pair 0, white on black, after every
    // frame: text in those colours takes that pair, and a typed character is then
    // sent without colour changes around it.
    if (tfg == COLOR_WHITE && tbg == COLOR_BLACK) return;
    for (int i = 0; i < pair_count_; ++i) {
        if (pairs_[i] == std::make_pair(tfg, tbg)) {
            look.pair = short(i + 1);
            return;
        }
    }
    if (next_pair_ >= pair_limit_) return;  // no pairs left: the terminal's own colours
    init_pair(short(next_pair_), short(tfg), short(tbg));
    pairs_[pair_count_++] = {tfg, tbg};
    look.pair = short(next_pair_++);
}

namespace {

// The curses cell of each byte in one PC attribute, made on first use: a frame then
// goes to curses a changed run of cells at a time, with nothing worked out per cell.
// Printable ASCII, the same glyph in every character set, goes as narrow cells, which
// curses takes without measuring their width; 0 marks a byte that has no narrow form.
struct AttributeCells {
    cchar_t cells[256];
    chtype narrow[256];
};
std::unique_ptr<AttributeCells> attribute_cells[256];
// Where an attribute's cells are made when no memory is left to keep them: the
// screen is still drawn, only the cells are made again at each change of attribute.
AttributeCells unkept_cells;
int unkept_attribute = -1;

}  // namespace

void Presenter::make_cells(uint8_t attribute) {
    if (!looks_[attribute].made) prepare_attribute(attribute);
    const Look& look = looks_[attribute];
    std::unique_ptr<AttributeCells> kept(new (std::nothrow) AttributeCells);
    AttributeCells* made = kept ? kept.get() : &unkept_cells;
    for (int b = 0; b < 256; ++b) {
        wchar_t glyph[2] = {0, 0};
        if (utf8_) glyph[0] = wchar_t(cp437_glyphs[b]);
        else glyph[0] = b >= 0x20 && b < 0x7F ? wchar_t(b) : b == 0 ? L' ' : L'?';
        setcchar(&made->cells[b], glyph, attr_t(look.attributes), look.pair, nullptr);
        const bool narrow = b >= 0x20 && b < 0x7F && look.pair >= 0 && look.pair <= 255;
        made->narrow[b] = narrow ? chtype(b) | chtype(look.attributes) | chtype(COLOR_PAIR(look.pair)) : 0;
    }
    if (kept) attribute_cells[attribute] = std::move(kept);
    else unkept_attribute = attribute;
}

void Presenter::draw(const uint16_t* cells, int cursor_row, int cursor_column) {
    if (!active_) return;
    int rows = LINES < SCREEN_ROWS ? LINES : SCREEN_ROWS;
    int columns = COLS < SCREEN_COLUMNS ? COLS : SCREEN_COLUMNS;
    bool changed = repaint_all_;
    if (repaint_all_) clearok(curscr, TRUE);
    cchar_t run[SCREEN_COLUMNS];
    chtype narrow_run[SCREEN_COLUMNS + 1];
    auto made = [&](uint16_t cell) -> const AttributeCells& {
        const uint8_t attribute = uint8_t(cell >> 8);
        if (attribute_cells[attribute]) return *attribute_cells[attribute];
        if (unkept_attribute != attribute) make_cells(attribute);
        return attribute_cells[attribute] ? *attribute_cells[attribute] : unkept_cells;
    };
    for (int r = 0; r < rows; ++r) {
        if (!repaint_all_ && std::memcmp(shown_ + r * SCREEN_COLUMNS, cells + r * SCREEN_COLUMNS,
                                         sizeof(uint16_t) * size_t(columns)) == 0)
            continue;
        for (int c = 0; c < columns;) {
            int i = r * SCREEN_COLUMNS + c;
            if (!repaint_all_ && shown_[i] == cells[i]) {
                ++c;
                continue;
            }
            const bool narrow = made(cells[i]).narrow[cells[i] & 0xFF] != 0;
            int length = 0;
            for (; c < columns && (repaint_all_ || shown_[i] != cells[i]); ++c, ++i, ++length) {
                const AttributeCells& look = made(cells[i]);
                const chtype n = look.narrow[cells[i] & 0xFF];
                if ((n != 0) != narrow) break;
                shown_[i] = cells[i];
                if (narrow) narrow_run[length] = n;
                else run[length] = look.cells[cells[i] & 0xFF];
            }
            // Cells put this way never scroll, the bottom-right one included.
            if (narrow) mvwaddchnstr(stdscr, r, c - length, narrow_run, length);
            else mvwadd_wchnstr(stdscr, r, c - length, run, length);
            changed = true;
        }
    }
    repaint_all_ = false;
    int row = cursor_row < rows ? cursor_row : rows - 1;
    int column = cursor_column < columns ? cursor_column : columns - 1;
    if (!changed && row == last_cursor_row_ && column == last_cursor_column_) return;
    last_cursor_row_ = row;
    last_cursor_column_ = column;
    wmove(stdscr, row, column);
    wrefresh(stdscr);
}

// Pairs each key's terminfo sequence with its PC scan code, in the form KeyDecoder::add_sequence
// takes. Order matters there: of two keys with the same bytes the first is kept, so plain keys
// stand before the Ctrl ones.
std::vector<std::pair<std::string, uint8_t>> Presenter::key_sequences() const {
    static constexpr struct {
        const char* name;
        uint8_t scan_code;
    } keys[] = {
        {"kcuu1", 0x48}, {"kcud1", 0x50}, {"kcub1", 0x4B}, {"kcuf1", 0x4D}, {"khome", 0x47},
        {"kend", 0x4F},  {"kpp", 0x49},   {"knp", 0x51},   {"kich1", 0x52}, {"kdch1", 0x53},
        {"kf1", 0x3B},   {"kf2", 0x3C},   {"kf3", 0x3D},   {"kf4", 0x3E},   {"kf5", 0x3F},
        {"kf6", 0x40},   {"kf7", 0x41},   {"kf8", 0x42},   {"kf9", 0x43},   {"kf10", 0x44},
        {"kcbt", 0x0F},  {"kLFT5", 0x73}, {"kRIT5", 0x74}, {"kPRV5", 0x84}, {"kNXT5", 0x76},
        {"kHOM5", 0x77}, {"kEND5", 0x75},
    };
    std::vector<std::pair<std::string, uint8_t>> found;
    if (!active_) return found;
    for (const auto& key : keys) {
        std::string bytes = capability(key.name);
        if (!bytes.empty()) found.emplace_back(bytes, key.scan_code);
    }
    return found;
}

std::string Presenter::leave_sequence() const {
    if (!active_) return "";
    std::string to_last_row;
    std::string move = capability("cup");
    if (!move.empty()) {
        const char* bytes = tiparm(move.c_str(), LINES - 1, 0);
        if (bytes) to_last_row = bytes;
    }
    // The last row is the message line, blank as after leaving by ^X^C.
    return padded_output(capability("sgr0")) + padded_output(capability("op")) + padded_output(to_last_row) +
           padded_output(capability("el")) + padded_output(capability("cnorm")) + padded_output(capability("rmcup")) +
           "\r";
}

std::string Presenter::enter_sequence() const {
    if (!active_) return "";
    return padded_output(capability("smcup"));
}

}  // namespace host
