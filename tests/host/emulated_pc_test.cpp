/*
 * Drives an emulated PC screen through BIOS-style calls and checks its public state: cells,
 * cursor, bell flag and reported sizes. A cell is a 16-bit word, the character in the low byte and
 * the attribute in the high one, stored row by row. The EmulatedPc tests each build their own
 * machine, so nothing carries over between them. The last test checks the CP437 glyph table and
 * its reverse lookup instead.
 */
#include "host/real/emulated_pc.h"

#include <gtest/gtest.h>

#include "host/real/cp437.h"

namespace {

using host::EmulatedPc;
using host::SCREEN_COLUMNS;

char char_at(const EmulatedPc& pc, int row, int column) { return char(pc.cells[row * SCREEN_COLUMNS + column] & 0xFF); }
uint8_t attribute_at(const EmulatedPc& pc, int row, int column) {
    return uint8_t(pc.cells[row * SCREEN_COLUMNS + column] >> 8);
}

TEST(EmulatedPcTest, TeletypeWritesInItsColourAndHandlesTheControlCharacters) {
    EmulatedPc pc;
    pc.clear_window(0x10, 0, 0, 24, 79);  // blue background
    pc.set_cursor(3, 0);
    // The column runs 1, 2, 3, back to 2, and X then replaces c and leaves it at 3.
    for (char c : std::string("abc\bX")) pc.teletype(uint8_t(c), 0x0E);
    EXPECT_EQ(char_at(pc, 3, 0), 'a');
    EXPECT_EQ(char_at(pc, 3, 2), 'X');
    // Background nibble 1 from the fill and foreground 0xE from teletype make 0x1E.
    EXPECT_EQ(attribute_at(pc, 3, 2), 0x1E);  // the cell keeps its background
    EXPECT_EQ(pc.cursor_column, 3);
    pc.teletype('\r', 7);
    EXPECT_EQ(pc.cursor_column, 0);
    pc.teletype('\n', 7);
    EXPECT_EQ(pc.cursor_row, 4);
    EXPECT_FALSE(pc.bell_pending);
    pc.teletype(0x07, 7);
    EXPECT_TRUE(pc.bell_pending);
    EXPECT_EQ(pc.cursor_column, 0);
}

TEST(EmulatedPcTest, LineFeedOnTheBottomRowScrollsAndTheRowNeverWraps) {
    EmulatedPc pc;
    pc.set_terminal_rows(25);
    // Row 24 is the bottom only because the terminal was set to 25 rows; the cells reach to row
    // 49.
    pc.set_cursor(24, 0);
    pc.teletype('m', 7);
    pc.teletype('\n', 7);
    EXPECT_EQ(pc.cursor_row, 24);
    EXPECT_EQ(char_at(pc, 23, 0), 'm');
    EXPECT_EQ(char_at(pc, 24, 0), ' ');
    pc.set_cursor(10, 78);
    for (char c : std::string("xyz")) pc.teletype(uint8_t(c), 7);
    EXPECT_EQ(char_at(pc, 10, 78), 'x');
    EXPECT_EQ(char_at(pc, 10, 79), 'y');
    EXPECT_EQ(char_at(pc, 11, 0), ' ');
    EXPECT_EQ(pc.cursor_row, 10);
}

TEST(EmulatedPcTest, ModeThreeClearsAndHomes) {
    EmulatedPc pc;
    pc.clear_window(0x4F, 0, 0, 49, 79);
    pc.set_cursor(5, 5);
    pc.set_video_mode_3();
    // A space (0x20) under attribute 0x07, grey on black.
    EXPECT_EQ(pc.cells[0], 0x0720);
    EXPECT_EQ(pc.cells[49 * SCREEN_COLUMNS + 79], 0x0720);
    EXPECT_EQ(pc.cursor_row, 0);
    EXPECT_EQ(pc.cursor_column, 0);
}

TEST(EmulatedPcTest, ClearingAWindowFillsOnlyItsRectangle) {
    EmulatedPc pc;
    pc.clear_window(0x30, 2, 10, 3, 12);
    EXPECT_EQ(attribute_at(pc, 2, 10), 0x30);
    EXPECT_EQ(attribute_at(pc, 3, 12), 0x30);
    EXPECT_EQ(attribute_at(pc, 3, 13), 0x07);
    EXPECT_EQ(attribute_at(pc, 4, 10), 0x07);
}

TEST(EmulatedPcTest, AnswersAsAColourEgaWithTheTerminalsSize) {
    EmulatedPc pc;
    EXPECT_EQ(pc.equipment_list() & 0x30, 0x20);
    EXPECT_EQ(pc.ega_information(0xFF10) & 0xFEFC, 0);
    // The byte is the row count less one, held between 2 and 49: 25 gives 24, 80 gives 49.
    for (auto [rows, byte] : {std::pair{24, 23}, {25, 24}, {50, 49}, {2, 2}, {80, 49}}) {
        pc.set_terminal_rows(rows);
        EXPECT_EQ(pc.rows_byte, byte) << rows;
    }
    for (auto [columns, word] : {std::pair{80, 80}, {60, 60}, {10, 10}, {4, 10}, {132, 80}}) {
        pc.set_terminal_columns(columns);
        EXPECT_EQ(pc.terminal_columns, word) << columns;
    }
    // Bit 3 is the vertical retrace flag. It must change between reads, or a program polling for
    // it would loop forever.
    uint8_t first = pc.read_port(host::CGA_STATUS_PORT);
    uint8_t second = pc.read_port(host::CGA_STATUS_PORT);
    EXPECT_NE(first & 0x08, second & 0x08);
}

TEST(Cp437Test, EveryByteHasAGlyphThatIsNoControlCharacter) {
    for (int byte = 0; byte < 256; ++byte) {
        char32_t g = host::cp437_glyphs[byte];
        EXPECT_FALSE(g < 0x20 || (g >= 0x7F && g < 0xA0)) << byte;
        if (byte >= 0x20 && byte < 0x7F) {
            EXPECT_EQ(g, char32_t(byte));
        }
    }
    EXPECT_EQ(host::cp437_glyphs[0xE9], U'\u0398');  // Θ
    EXPECT_EQ(host::cp437_glyphs[0x82], U'\u00E9');  // é
    // The reverse lookup answers only for bytes from 0x80 up.
    EXPECT_EQ(host::cp437_upper_byte_for(U'\u00E9'), 0x82);
    EXPECT_EQ(host::cp437_upper_byte_for(U'\u263A'), -1);  // lower half: a control key when typed
}

}  // namespace
