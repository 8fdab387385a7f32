/*
 * Writes messages through the message-line functions on a fake PC and checks the cells, cursor and
 * flags they leave behind. The table case passes format strings with a counted argument array, and
 * the others go through message_write and message_force. State such as physical_col, message_shown
 * and display_commands is global, so the order of writes within a case matters.
 */
#include <gtest/gtest.h>

#include "screen/message_line.h"
#include "screen/terminal.h"
#include "support/editor_fixture.h"

namespace {

class MessageLineTest : public EditorTest {};

// The argument count comes from args, so a format may ask for more than it is given: with {7}, "%d
// %s" prints 7 and leaves %s as text.
struct FormatCase {
    const char* format;
    std::vector<MessageArg> args;
    const char* shown;
};

// %d keeps the low 16 bits: 70000 - 65536 = 4464. %x reads 0xBEEF as 48879 - 65536 = -16657, which
// is -4111 in hex.
TEST_F(MessageLineTest, FormatterTable) {
    const FormatCase cases[] = {
        {"Arg: %d", {-4}, "Arg: -4"},
        {"Arg: %d", {-32768}, "Arg: -32768"},
        {"Arg: %d", {70000}, "Arg: 4464"},  // %d is 16-bit
        {"%D lines", {100000}, "100000 lines"},
        {"%D", {-2147483647 - 1}, "-2147483648"},
        {"Char %D/%D", {0, 2252800000L}, "Char 0/2252800000"},  // past 32 bits
        {"%D", {-9223372036854775807L - 1}, "-9223372036854775808"},
        {"char = 0x%x", {10}, "char = 0xA"},
        {"%x", {0xBEEF}, "-4111"},  // a 16-bit signed value, as the number writer takes it
        {"Avg chars/word %f", {366}, "Avg chars/word 3.66"},
        {"%f", {5}, "0.05"},
        {"[Saving %s]", {"a.txt"}, "[Saving a.txt]"},
        {"%%Screen size out of range", {}, "%Screen size out of range"},
        // Formats from scripts: nothing is read that was not given.
        {"100%", {}, "100%"},
        {"%q and %d", {}, "%q and %d"},
        {"%s", {5}, "%s"},
        {"%d %s", {7}, "7 %s"},
    };
    for (const FormatCase& c : cases) {
        message_write_args(c.format, c.args.data(), int(c.args.size()));
        EXPECT_EQ(message(), c.shown) << c.format;
        EXPECT_TRUE(message_shown);
    }
}

TEST_F(MessageLineTest, LongMessageStopsBeforeTheLastColumn) {
    std::string text(100, 'x');
    message_write(text.c_str());
    EXPECT_EQ(message(), std::string(79, 'x'));
    EXPECT_EQ(physical_col, 79);
    EXPECT_EQ(pc().cursor_column, 79);
    EXPECT_EQ(pc().row_text(terminal.last_row)[79], ' ');
}

TEST_F(MessageLineTest, CursorStandsAfterTheText) {
    message_write("[Mark set]");
    EXPECT_EQ(physical_col, 10);
    EXPECT_EQ(pc().cursor_row, terminal.last_row);
    EXPECT_EQ(pc().cursor_column, 10);
    // White on black, and the rest of the line erased.
    EXPECT_EQ(pc().attribute_at(terminal.last_row, 0), 0x07);
    EXPECT_EQ(pc().attribute_at(terminal.last_row, 50), 0x07);
}

// While display_commands is false the erase is ignored as well as the write, so "old" and
// message_shown both stay. message_force gets through without turning the switch back on.
TEST_F(MessageLineTest, SwitchedOffMessagesShowOnlyWhenForced) {
    message_write("old");
    display_commands = false;
    message_write("hidden");
    EXPECT_EQ(message(), "old");
    erase_message_line();
    EXPECT_EQ(message(), "old");
    EXPECT_TRUE(message_shown);
    message_force("shown");
    EXPECT_EQ(message(), "shown");
    EXPECT_FALSE(display_commands);
    display_commands = true;
    erase_message_line();
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(message_shown);
}

TEST_F(MessageLineTest, ALineFeedScrollsTheScreenUp) {
    message_write("[Saving a]");
    message_write("\n");
    EXPECT_EQ(pc().row_text(terminal.last_row - 1).substr(0, 10), "[Saving a]");
    EXPECT_EQ(message(), "");
    // The line feed counts as one in physical_col although the new message row is empty.
    EXPECT_EQ(physical_col, 1);
}

// Kept outside the test because counting_move is a plain function that captures nothing; the test
// must zero it before counting.
int moves = 0;
void counting_move(int, int) { ++moves; }

TEST_F(MessageLineTest, RepeatedCursorMovesReachTheTerminalOnce) {
    terminal.move = counting_move;
    moves = 0;
    move_cursor(3, 4);
    move_cursor(3, 4);
    EXPECT_EQ(moves, 1);
    move_cursor(3, 5);
    EXPECT_EQ(moves, 2);
}

}  // namespace
