/*
 * Opens the PC display on a fake machine with chosen equipment, EGA and row-count answers, then
 * checks the adapter picked and what reaches the cells. Results land in globals such as
 * adapter_type, resolution_name and terminal, so a case that changes those answers calls reopen()
 * before it looks at them. Other cases switch adapters with pc_change_resolution and follow the
 * effect on row count, repainting and retrace waits.
 */
#include <gtest/gtest.h>

#include "screen/pc_display.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "support/editor_fixture.h"

namespace {

class PcDisplayTest : public EditorTest {
protected:
    // Opens the display again on a fake PC set up by the caller.
    void reopen() {
        // The old state goes first, and last_row starts at 49 so that a refused row count leaves
        // 50 rows to be seen.
        reset_pc_display();
        terminal.last_row = 49;
        pc_open();
    }
};

// rows_byte holds the last row's number, so 24 means 25 rows and 42 means 43. Equipment 0x0030
// gives MONO even with the ega_answer that gives an EGA beside 0x0020.
TEST_F(PcDisplayTest, AdapterDetection) {
    struct {
        uint16_t equipment;
        uint16_t ega_answer;
        uint8_t rows_byte;
        int type;
        const char* name;
        int rows;
    } rows[] = {
        {0x0030, 0x0003, 24, ADAPTER_MONO, "MONO", 25},
        {0x0020, 0x0003, 24, ADAPTER_EGA, "EGA", 25},
        {0x0020, 0x0003, 42, ADAPTER_EGA, "EGA", 43},
        {0x0020, 0xFF10, 49, ADAPTER_OTHER, "", 50},
        {0x0020, 0xFF10, 0, ADAPTER_OTHER, "", 50},  // a row count of 1 is refused
    };
    for (auto& r : rows) {
        pc().equipment = r.equipment;
        pc().ega_answer = r.ega_answer;
        pc().rows_byte = r.rows_byte;
        pc().calls.clear();
        reopen();
        EXPECT_EQ(adapter_type, r.type) << r.name;
        EXPECT_STREQ(resolution_name, r.name);
        EXPECT_EQ(terminal.last_row + 1, r.rows) << r.name;
        bool set_up_43 = false;
        for (auto& call : pc().calls) set_up_43 |= call == "load_8x8_font";
        EXPECT_EQ(set_up_43, r.rows == 43) << r.name;
        EXPECT_TRUE(reverse_video_available);
        // 999 is no screen row, so the first cursor move after opening cannot match the remembered
        // position and be dropped as a repeat.
        EXPECT_EQ(physical_row, 999);
    }
}

// A terminal narrower than 80 columns gives the screen its width at the start, set as
// change-screen-width sets it; one too narrow gets the narrowest screen.
TEST_F(PcDisplayTest, StartUpWidthIsANarrowTerminalsWidth) {
    // The expected margin is a tenth of the columns, and scroll_size is the columns less two
    // margins: 60 gives 6 and 60 - 12 = 48. Widths 4 and 0 are raised to 10.
    struct {
        uint16_t terminal_columns;
        int columns, margin, scroll_size;
    } rows[] = {{80, 80, 8, 64}, {60, 60, 6, 48}, {10, 10, 1, 8}, {4, 10, 1, 8}, {0, 10, 1, 8}};
    for (auto& r : rows) {
        reset_terminal();
        pc().terminal_columns = r.terminal_columns;
        reopen();
        EXPECT_EQ(terminal.columns, r.columns) << r.terminal_columns;
        EXPECT_EQ(terminal.margin, r.margin) << r.terminal_columns;
        EXPECT_EQ(terminal.scroll_size, r.scroll_size) << r.terminal_columns;
    }
}

// Background goes in the high four bits and foreground in the low four, so MONO turns 3 on 4 into
// 0x43.
TEST_F(PcDisplayTest, RowAttributes) {
    const unsigned char text[80] = {'a'};
    struct {
        uint16_t equipment;
        int fg, bg;
        uint8_t attribute;
    } rows[] = {
        {0x0020, 3, 4, 0x16},  // yellow on blue: PC colour 6 on 1
        {0x0030, 3, 4, 0x43},  // MONO takes the colour numbers as they are
        {0x0030, 7, 0, 0x07},
        {0x0030, 0, 7, 0x70},
    };
    for (auto& r : rows) {
        pc().equipment = r.equipment;
        reopen();
        pc_write_row(2, text, r.fg, r.bg);
        EXPECT_EQ(pc().attribute_at(2, 0), r.attribute);
        EXPECT_EQ(pc().row_text(2)[0], 'a');
    }
}

TEST_F(PcDisplayTest, EraseToEndOfLineFromColumn70) {
    // A cell holds its attribute in the high byte and its character in the low byte.
    for (int c = 0; c < 80; ++c) pc().cells[5 * 80 + c] = 0x1F00 | 'x';
    pc_set_foreground(7);
    pc_set_background(0);
    pc().set_cursor(5, 70);
    pc_erase_to_eol();
    std::string row = pc().row_text(5);
    EXPECT_EQ(row.substr(0, 70), std::string(70, 'x'));
    EXPECT_EQ(row.substr(70), std::string(10, ' '));
    EXPECT_EQ(pc().attribute_at(5, 69), 0x1F);
    EXPECT_EQ(pc().attribute_at(5, 70), 0x07);
    EXPECT_EQ(pc().cursor_column, 70);
}

TEST_F(PcDisplayTest, ResolutionNames) {
    // Names are matched by case: "cga" is refused and the EGA stays in use.
    EXPECT_EQ(pc_change_resolution("cga"), FALSE);
    EXPECT_EQ(adapter_type, ADAPTER_EGA);
    EXPECT_EQ(pc_change_resolution("EGA"), TRUE);  // already in use: nothing changes
    EXPECT_EQ(pc_change_resolution("CGA"), TRUE);
    EXPECT_EQ(adapter_type, ADAPTER_CGA);
    EXPECT_STREQ(resolution_name, "CGA");
    EXPECT_EQ(terminal.last_row, 24);
}

// Leaving the EGA sets the video mode, which blanks the screen: the next update
// paints it all again, also when the number of rows stays.
TEST_F(PcDisplayTest, LeavingTheEgaRepaintsTheScreen) {
    struct Case {
        const char* name;
        uint8_t rows_byte;
    } cases[] = {{"CGA", 24}, {"MONO", 24}, {"CGA", 42}, {"MONO", 29}};
    for (const Case& c : cases) {
        // A fresh editor for each round, because the round before it left the EGA.
        start_test_editor();
        pc().rows_byte = c.rows_byte;
        reopen();
        ASSERT_EQ(adapter_type, ADAPTER_EGA);
        set_text("some text\n");
        update_display(FALSE);
        ASSERT_EQ(pc().row_text(0).substr(0, 9), "some text");
        ASSERT_EQ(pc_change_resolution(c.name), TRUE);
        update_display(FALSE);
        EXPECT_EQ(terminal.last_row, 24) << c.name;
        EXPECT_EQ(pc().row_text(0).substr(0, 9), "some text") << c.name << " from " << c.rows_byte + 1;
        EXPECT_EQ(pc().row_text(23).substr(0, 14), "== QuelmWrite ") << c.name << " from " << c.rows_byte + 1;
    }
}

// port_reads counts the polling: it stays 0 on the CGA until avoid_flicker is set, and stays 0 on
// MONO though the flag is still set.
TEST_F(PcDisplayTest, RetraceWaitOnlyOnAFlickeringCga) {
    const unsigned char text[80] = {};
    pc_change_resolution("CGA");
    pc().port_reads = 0;
    pc_write_row(0, text, 7, 0);
    EXPECT_EQ(pc().port_reads, 0);
    avoid_flicker = true;
    pc_write_row(0, text, 7, 0);
    pc_erase_to_eol();
    EXPECT_GT(pc().port_reads, 0);
    pc_change_resolution("MONO");
    pc().port_reads = 0;
    pc_write_row(0, text, 7, 0);
    EXPECT_EQ(pc().port_reads, 0);
}

TEST_F(PcDisplayTest, EgaIsNotChosenWithoutOne) {
    pc().ega_answer = 0xFF10;
    pc().equipment = 0x0030;
    reopen();
    EXPECT_EQ(adapter_type, ADAPTER_MONO);
    // TRUE here means that the name was accepted, not that the adapter changed.
    EXPECT_EQ(pc_change_resolution("EGA"), TRUE);
    EXPECT_EQ(adapter_type, ADAPTER_MONO);
}

}  // namespace
