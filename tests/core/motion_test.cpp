/*
 * Each test sets a text and a place for point, calls a motion command, and checks both its
 * returned status and where point ended, as a pair of line index and offset, both from 0. An index
 * equal to the number of lines stands for the buffer's header, which is the end of the buffer.
 * Commands, window and buffer share global state, so a test often builds on where its previous
 * call left point. Line motions go through a helper, because their goal column depends on the
 * flags of the command before.
 */
#include "core/motion.h"

#include "core/command_loop.h"
#include "core/modes.h"
#include "screen/message_line.h"
#include "support/editor_fixture.h"

namespace {

class MotionTest : public EditorTest {
protected:
    // Runs a line motion as the command loop would: the last command's flags first.
    int line_motion(int (*command)(int, int), int f = FALSE, int n = 1) {
        // A line motion keeps the goal column only if the command before it was one too. Without
        // this shift each call would see stale flags, and a run of line motions could not be told
        // from a single one.
        last_command_flags = this_command_flags;
        this_command_flags = 0;
        return command(f, n);
    }
    // Every line, the last one too, ends in a newline, so with count lines the end of the buffer
    // has index count.
    static std::string numbered_lines(int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "line" + std::to_string(i) + "\n";
        return text;
    }
    // Gives the header the number of lines, as the walk passes every line before it. The line must
    // belong to the current buffer, since nothing else ends the loop.
    static int index_of(const Line* line) {
        int i = 0;
        for (Line* l = current_buffer->header->next; l != line; l = l->next) ++i;
        return i;
    }
};

TEST_F(MotionTest, ForwardCharacterCrossesLineEndsAndStopsAtTheEnd) {
    set_text("ab\nc\n");
    set_point(0, 2);
    // Cleared first, so that UPDATE_MOVED below can only come from the motion.
    current_window->update_flags = 0;
    EXPECT_EQ(forward_character(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 0));
    EXPECT_TRUE(current_window->update_flags & UPDATE_MOVED);
    EXPECT_EQ(forward_character(FALSE, 2), TRUE);  // over c and the last line end
    EXPECT_EQ(point(), std::make_pair(2, 0));
    EXPECT_EQ(forward_character(FALSE, 1), FALSE);
    EXPECT_EQ(point(), std::make_pair(2, 0));
}

TEST_F(MotionTest, ForwardCharacterKeepsTheStepsMadeBeforeTheEnd) {
    set_text("abc\n");
    set_point(0, 1);
    EXPECT_EQ(forward_character(FALSE, 5), FALSE);  // b, c, line end, then the end
    EXPECT_EQ(point(), std::make_pair(1, 0));
}

TEST_F(MotionTest, BackwardCharacterStopsAtTheStartOfTheBuffer) {
    set_text("ab\ncd\n");
    set_point(1, 1);
    // One step over c to (1, 0), the second over the line end to (0, 2). The later count of 5
    // finds only two characters left, moves over them and still reports FALSE.
    EXPECT_EQ(backward_character(FALSE, 2), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 2));
    EXPECT_EQ(backward_character(FALSE, 5), FALSE);
    EXPECT_EQ(point(), std::make_pair(0, 0));
}

TEST_F(MotionTest, NegativeCountsRunTheTwin) {
    set_text("abcd\n");
    set_point(0, 1);
    EXPECT_EQ(forward_character(FALSE, -1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_EQ(backward_character(FALSE, -3), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 3));
    // In 16 bits -32768 negated is -32768 again, so a twin that just negates and calls back would
    // never see a positive count. Here it moves back from offset 3 to the start and fails there.
    EXPECT_EQ(forward_character(TRUE, -32768), FALSE);  // no endless twin calls
    EXPECT_EQ(point(), std::make_pair(0, 0));
}

TEST_F(MotionTest, LineAndFileEnds) {
    set_text("abc\nde\n");
    set_point(1, 1);
    EXPECT_EQ(end_of_line(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 2));
    EXPECT_EQ(beginning_of_line(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 0));
    EXPECT_EQ(end_of_file(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(2, 0));
    EXPECT_EQ(beginning_of_file(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_TRUE(current_window->update_flags & UPDATE_ALL);
}

TEST_F(MotionTest, GoalColumnSurvivesShortLinesAndTabs) {
    // From column 10: a short line ends point at its end, a TAB line lands on the
    // character covering the column, and a long line gets column 10 back.
    set_text("0123456789abc\nxy\n\tabcdef\n0123456789xyz\n");
    set_point(0, 10);
    EXPECT_EQ(line_motion(next_line), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 2));
    EXPECT_EQ(line_motion(next_line), TRUE);
    EXPECT_EQ(point(), std::make_pair(2, 3));  // TAB 0..7, a 8, b 9, c 10
    EXPECT_EQ(line_motion(next_line), TRUE);
    EXPECT_EQ(point(), std::make_pair(3, 10));
    EXPECT_EQ(line_motion(previous_line, FALSE, 3), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 10));
}

TEST_F(MotionTest, AnotherCommandBetweenLineMotionsTakesTheColumnAnew) {
    set_text("0123456789\nxy\n0123456789\n");
    set_point(0, 10);
    line_motion(next_line);
    EXPECT_EQ(point(), std::make_pair(1, 2));
    // Moves the flags on by hand, as line_motion does, because backward_character is called
    // directly. It leaves point at (1, 1), so the next line motion goes to column 1 and not back
    // to 10.
    last_command_flags = this_command_flags;
    this_command_flags = 0;
    backward_character(FALSE, 1);  // a command that is not a line motion
    line_motion(next_line);
    EXPECT_EQ(point(), std::make_pair(2, 1));
}

TEST_F(MotionTest, OffsetForGoalColumn) {
    struct Case {
        const char* text;
        int goal;
        int offset;
    } cases[] = {
        {"\tx", 5, 0}, {"\tx", 8, 1}, {"\tx", 9, 2}, {"ab\x01z", 3, 2}, {"ab\x01z", 4, 3}, {"abc", 0, 0}, {"", 4, 0},
    };
    // A TAB covers columns 0 to 7, so goal 5 gives the TAB itself and goal 8 the x after it. The
    // control character is shown two columns wide, 2 and 3, so goal 3 still gives offset 2 and z
    // starts at 4. A goal past the text gives the line's length.
    for (const Case& c : cases) {
        set_text(std::string(c.text) + "\n");
        goal_column = c.goal;
        EXPECT_EQ(offset_for_goal_column(line_at(0)), c.offset) << c.text << " goal " << c.goal;
    }
}

TEST_F(MotionTest, LineMotionAtTheBufferEnds) {
    set_text("abc\nde\n");
    set_point(1, 1);
    EXPECT_EQ(line_motion(next_line), TRUE);
    EXPECT_EQ(point(), std::make_pair(2, 0));  // the end of the buffer
    EXPECT_EQ(line_motion(next_line), FALSE);
    set_point(0, 1);
    EXPECT_EQ(line_motion(previous_line), FALSE);
    // A count larger than the lines left still succeeds, as point moves at least one line. FALSE
    // comes only when it already stands at that end.
    EXPECT_EQ(line_motion(next_line, TRUE, 100), TRUE);
    EXPECT_EQ(point(), std::make_pair(2, 0));
    EXPECT_EQ(line_motion(previous_line, TRUE, 100), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 1));  // the goal column taken at offset 1 above
    EXPECT_EQ(line_motion(next_line, TRUE, -1), FALSE);  // up from the first line
    // A failed line motion leaves the flag clear, so the next one takes its column anew.
    EXPECT_FALSE(this_command_flags & LINE_MOTION_FLAG);
}

TEST_F(MotionTest, ParagraphMotion) {
    const char* text =
        "First para one\n"
        "first para two.\n"
        "\n"
        "  Second para\n"
        "goes on\n"
        "\tThird\n";
    set_text(text);
    set_point(0, 3);
    EXPECT_EQ(next_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 15));  // end of the line with the last word
    EXPECT_EQ(next_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(4, 7));
    // No blank line parts "goes on" from the line after it: the leading TAB alone starts a new
    // paragraph.
    EXPECT_EQ(next_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(5, 6));
    EXPECT_EQ(next_paragraph(FALSE, 1), TRUE);  // at the end it stays on the last word's line
    EXPECT_EQ(point(), std::make_pair(5, 6));

    EXPECT_EQ(previous_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(5, 1));  // first word character of the paragraph
    EXPECT_EQ(previous_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(3, 2));  // a paragraph led by blanks
    EXPECT_EQ(previous_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 1));
    // In the first paragraph: to its first line, then forward at least one character.
    EXPECT_EQ(previous_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 1));
    set_point(4, 3);
    EXPECT_EQ(next_paragraph(FALSE, -1), TRUE);  // negative runs previous
    EXPECT_EQ(point(), std::make_pair(3, 2));
}

TEST_F(MotionTest, PageMotion) {
    set_text(numbered_lines(100));
    ASSERT_EQ(current_window->rows, 23);
    // Without an argument a page is the rows less 2, here 21, so two lines stay in view. With an
    // argument it is n times the full rows: 21 + 2 x 23 = 67, and later 46 + 23 = 69.
    EXPECT_EQ(next_page(FALSE, 1), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 21);
    EXPECT_EQ(point(), std::make_pair(21, 0));
    EXPECT_EQ(next_page(TRUE, 2), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 67);
    EXPECT_EQ(previous_page(FALSE, 1), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 46);
    EXPECT_EQ(previous_page(TRUE, -1), TRUE);  // negative pages forward
    EXPECT_EQ(index_of(current_window->top_line), 69);
    EXPECT_EQ(previous_page(TRUE, 10), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 0);
    // Rows less 2 would be 0 here, but a page without an argument moves by at least one line.
    current_window->rows = 2;
    EXPECT_EQ(next_page(FALSE, 1), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 1);
}

TEST_F(MotionTest, PageMotionWithALargeCountStopsAtTheEnds) {
    // 4096 x 16 rows is 0 in 16 bits; in 32 it is a plain large distance.
    set_text(numbered_lines(50));
    current_window->rows = 16;
    EXPECT_EQ(next_page(TRUE, 4096), TRUE);
    // The 65536 lines asked for are far more than 50, so the top line stops on the header, where
    // point goes too.
    EXPECT_EQ(current_window->top_line, current_buffer->header);
    EXPECT_EQ(point(), std::make_pair(50, 0));
    EXPECT_EQ(previous_page(TRUE, 4096), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 0);
}

TEST_F(MotionTest, PageMotionInAWindowWithoutTextRows) {
    set_text(numbered_lines(10));
    current_window->rows = 0;
    // 0 - 2 is negative, and the minimum of one line applies again. An explicit count has no such
    // minimum.
    EXPECT_EQ(next_page(FALSE, 1), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 1);
    EXPECT_EQ(next_page(TRUE, 5), TRUE);  // n x 0 rows: stays
    EXPECT_EQ(index_of(current_window->top_line), 1);
    EXPECT_EQ(previous_page(FALSE, 1), TRUE);
    EXPECT_EQ(index_of(current_window->top_line), 0);
}

TEST_F(MotionTest, MarkSetAndExchanged) {
    set_text("abc\ndef\n");
    EXPECT_EQ(exchange_point_and_mark(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No mark in this window");
    set_point(0, 2);
    EXPECT_EQ(set_mark(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "[Mark set]");
    set_point(1, 1);
    EXPECT_EQ(exchange_point_and_mark(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 2));
    // The mark takes the place point had before the exchange, so a second exchange restores both.
    EXPECT_EQ(current_window->mark_line, line_at(1));
    EXPECT_EQ(current_window->mark_offset, 1);
    EXPECT_EQ(exchange_point_and_mark(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 1));
    EXPECT_EQ(current_window->mark_line, line_at(0));
}

}  // namespace

namespace {

// Adds nothing to the fixture; it gives these tests a suite name of their own while keeping
// numbered_lines.
class GotoLineTest : public MotionTest {};

TEST_F(GotoLineTest, GoesToTheNumberedLine) {
    set_text(numbered_lines(20));
    EXPECT_EQ(goto_line(TRUE, 12), TRUE);
    EXPECT_EQ(point(), std::make_pair(11, 0));
    EXPECT_EQ(goto_line(TRUE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_EQ(goto_line(TRUE, 500), TRUE);  // beyond the end: the end of the buffer
    EXPECT_EQ(point(), std::make_pair(20, 0));
    set_point(3, 2);
    for (int n : {0, -1, -32768}) {
        EXPECT_EQ(goto_line(TRUE, n), FALSE) << n;
        EXPECT_EQ(point(), std::make_pair(3, 2));  // nothing moves
        EXPECT_EQ(message(), "");
    }
}

TEST_F(GotoLineTest, AsksWithoutAnArgument) {
    set_text(numbered_lines(20));
    pc().type("12\r");
    EXPECT_EQ(goto_line(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(11, 0));
    // An empty answer and ^G show the same message, but only ^G returns ABORTED; the empty answer
    // returns FALSE.
    pc().type("\r");
    EXPECT_EQ(goto_line(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Aborted]");
    pc().type("\x07");
    EXPECT_EQ(goto_line(FALSE, 1), ABORTED);
    EXPECT_EQ(message(), "[Aborted]");
    pc().type("x\r");  // not a number: 0
    EXPECT_EQ(goto_line(FALSE, 1), FALSE);
    EXPECT_EQ(point(), std::make_pair(11, 0));
}

TEST_F(GotoLineTest, LineNumbersAreNotCountedIn16Bits) {
    set_text(numbered_lines(100000));
    // line<i> is line i + 1.
    const auto line_number = [&] { return point().first + 1; };
    // In 16 bits 70000 would become 4464, 65537 would become 1 and 50000 would turn negative.
    // 4294967297 is 2^32 + 1 and wraps to 1, while 2147483648 wraps to a negative number and is
    // refused, as is an answer with a letter in it, which counts as 0.
    struct Case {
        const char* typed;
        int status;
        int line;
    } cases[] = {
        {"70000\r", TRUE, 70000}, {"50000\r", TRUE, 50000},  {"100000\r", TRUE, 100000},
        {"65537\r", TRUE, 65537}, {"4294967297\r", TRUE, 1},  // wraps at 32 bits, as numbers do at 16
        {"2147483648\r", FALSE, 1}, {"-70000\r", FALSE, 1}, {"70000x\r", FALSE, 1},
    };
    for (const Case& c : cases) {
        set_point(0, 0);
        pc().type(c.typed);
        EXPECT_EQ(goto_line(FALSE, 1), c.status) << c.typed;
        EXPECT_EQ(line_number(), c.line) << c.typed;
    }
    EXPECT_EQ(goto_line(TRUE, 70000), TRUE);
    EXPECT_EQ(line_number(), 70000);
    // A numeric argument typed with ^U is a 16-bit number, as every argument is.
    set_point(0, 0);
    // The literals are split because a hex escape takes in all hex digits that follow, so the 7
    // would become part of \x15.
    pc().type("\x15" "70000" "\x1bg");
    command_loop_turn();
    EXPECT_EQ(line_number(), 70000 - 65536);
}

TEST_F(GotoLineTest, AnEmptyBufferHasNoLineOne) {
    set_text("");
    EXPECT_EQ(goto_line(TRUE, 1), FALSE);
}

// A long count ends where the single steps come to rest, from every place and in
// both directions, through blank lines and runs of characters outside words.
TEST_F(MotionTest, ParagraphMotionsWithALongCountEndWhereSingleStepsRest) {
    set_text("  one two\n\n-- three\nfour\n\n\n five !!\n..");
    using Motion = int (*)(int, int);
    for (Motion motion : {Motion(next_paragraph), Motion(previous_paragraph)}) {
        for (int line = 0; line <= 7; ++line) {
            for (int offset = 0; offset <= 3; ++offset) {
                Line* l = line < 7 ? line_at(line) : current_buffer->header;
                if (offset > l->length) continue;
                current_window->point_line = l;
                current_window->point_offset = offset;
                // Twelve steps are more than this text has paragraphs, so point has come to rest
                // whatever the start.
                for (int i = 0; i < 12; ++i) motion(FALSE, 1);
                const std::pair<int, int> rest = point();
                // Both runs must leave from the same place, so point is put back before the long
                // count.
                current_window->point_line = l;
                current_window->point_offset = offset;
                EXPECT_EQ(motion(TRUE, 30000), TRUE);
                EXPECT_EQ(point(), rest) << line << ":" << offset;
            }
        }
    }
}

}  // namespace
