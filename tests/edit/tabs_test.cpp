/*
 * Runs the commands that insert TABs, turn TABs into spaces and back, trim line ends and break a
 * line with indentation, and compares the results. Most cases are table rows: a row gives text,
 * point and soft tab size, one command is called, and its status, the text, the point and the size
 * are checked. The later tests set up what a row cannot hold, such as view mode, a second window
 * on the same buffer, failing allocations or a very long line. They share the editor's globals
 * (current_buffer, current_window, soft_tab_size), so the text is set before a command runs.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/heap.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/window.h"
#include "edit/tabs.h"
#include "support/editor_fixture.h"

namespace {

// The rows fill these fields by position, so a new field means touching the whole table. Lines and
// offsets count from 0; an expected line equal to the number of text lines means that the point
// went past the last line.
struct TabCase {
    const char* name;
    const char* text;
    int line, offset;  // point
    int16_t soft_tab;  // soft_tab_size before the command
    CommandFunction command;
    // f says whether a numeric argument was given and n is its value; rows without an argument
    // pass FALSE and 1.
    int f, n;
    int status;
    const char* expected;  // every line followed by '\n'
    int expected_line, expected_offset;
    int16_t expected_soft_tab;
};

// gtest finds this through the argument's type and prints the name of a failing row instead of the
// raw bytes of the struct.
void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

// TAB stops are 8 columns apart. In "ab      x" the six spaces run from column 2 to 8 and become
// one TAB. With soft tab size 4, "\tx" puts the point at column 9, so three spaces are needed to
// reach 12. Breaking "    x" at offset 2 gives the new line the whole indent of 4 plus the two
// blanks behind the point, six in all.
const TabCase tab_cases[] = {
    // handle-tab
    {"tab inserts a TAB", "ab", 0, 1, 0, handle_tab, FALSE, 1, TRUE, "a\tb\n", 0, 2, 0},
    {"soft tab 4 at column 6 inserts two spaces", "abcdef", 0, 6, 4, handle_tab, FALSE, 1, TRUE, "abcdef  \n", 0, 8, 4},
    {"soft tab 4 at column 8 inserts four", "abcdefgh", 0, 8, 4, handle_tab, FALSE, 1, TRUE, "abcdefgh    \n", 0, 12, 4},
    {"soft tab counts display columns", "\tx", 0, 2, 4, handle_tab, FALSE, 1, TRUE, "\tx   \n", 0, 5, 4},
    {"argument 4 sets the size only", "ab", 0, 1, 0, handle_tab, TRUE, 4, TRUE, "ab\n", 0, 1, 4},
    {"argument 0 returns to TABs", "ab", 0, 1, 4, handle_tab, TRUE, 0, TRUE, "ab\n", 0, 1, 0},
    {"argument 1 inserts like the key", "ab", 0, 1, 4, handle_tab, TRUE, 1, TRUE, "a   b\n", 0, 4, 4},
    {"negative argument fails", "ab", 0, 1, 4, handle_tab, TRUE, -2, FALSE, "ab\n", 0, 1, 4},
    // detab-line
    {"detab a TAB b", "a\tb", 0, 2, 0, detab_line, FALSE, 1, TRUE, "a       b\n", 1, 0, 0},
    {"detab two TABs", "\t\t", 0, 0, 0, detab_line, FALSE, 1, TRUE, "                \n", 1, 0, 0},
    {"detab ignores the soft tab size", "\tx", 0, 0, 4, detab_line, FALSE, 1, TRUE, "        x\n", 1, 0, 4},
    {"detab three lines down", "\ta\n\tb\n\tc\n\td", 0, 0, 0, detab_line, TRUE, 3, TRUE,
     "        a\n        b\n        c\n\td\n", 3, 0, 0},
    {"detab past the last line", "\ta", 0, 0, 0, detab_line, TRUE, 3, TRUE, "        a\n", 1, 0, 0},
    {"detab upwards repeats on the first line", "\ta\n\tb\n\tc", 1, 0, 0, detab_line, TRUE, -3, TRUE,
     "        a\n        b\n\tc\n", 0, 0, 0},
    // entab-line
    {"entab six spaces after ab", "ab      x", 0, 0, 0, entab_line, FALSE, 1, TRUE, "ab\tx\n", 1, 0, 0},
    {"entab a space and a TAB", "a \tx", 0, 0, 0, entab_line, FALSE, 1, TRUE, "a\tx\n", 1, 0, 0},
    {"entab keeps spaces reaching a stop at the line end", "ab      ", 0, 0, 0, entab_line, FALSE, 1, TRUE,
     "ab      \n", 1, 0, 0},
    {"entab keeps a single space at a stop", "abcdefg x", 0, 0, 0, entab_line, FALSE, 1, TRUE, "abcdefg x\n", 1, 0, 0},
    {"entab two runs", "a       b       c", 0, 0, 0, entab_line, FALSE, 1, TRUE, "a\tb\tc\n", 1, 0, 0},
    {"entab a short run stays", "a  b", 0, 0, 0, entab_line, FALSE, 1, TRUE, "a  b\n", 1, 0, 0},
    {"entab leading blanks", "                x", 0, 0, 0, entab_line, FALSE, 1, TRUE, "\t\tx\n", 1, 0, 0},
    // trim-line
    {"trim from offset 2", "ab   ", 0, 2, 0, trim_line, FALSE, 1, TRUE, "ab\n", 1, 0, 0},
    {"trim keeps blanks before point", "ab   ", 0, 4, 0, trim_line, FALSE, 1, TRUE, "ab  \n", 1, 0, 0},
    {"trim TABs too", "a \t \t", 0, 0, 0, trim_line, FALSE, 1, TRUE, "a\n", 1, 0, 0},
    {"trim two lines", "a  \nb  \nc  ", 0, 0, 0, trim_line, TRUE, 2, TRUE, "a\nb\nc  \n", 2, 0, 0},
    // newline-and-indent
    {"indent TAB and three spaces", "\t   x", 0, 5, 0, newline_and_indent, FALSE, 1, TRUE, "\t   x\n\t   \n", 1, 4, 0},
    {"indent rebuilt as TABs then spaces", "        \tx", 0, 10, 4, newline_and_indent, FALSE, 1, TRUE,
     "        \tx\n\t\t\n", 1, 2, 4},
    {"indent measures the whole line", "  abc", 0, 3, 0, newline_and_indent, FALSE, 1, TRUE, "  a\n  bc\n", 1, 2, 0},
    {"indent inside the blanks adds to them", "    x", 0, 2, 0, newline_and_indent, FALSE, 1, TRUE,
     "  \n      x\n", 1, 4, 0},
    {"indent twice", " x", 0, 2, 0, newline_and_indent, TRUE, 2, TRUE, " x\n \n \n", 2, 1, 0},
    {"indent zero times", " x", 0, 2, 0, newline_and_indent, TRUE, 0, TRUE, " x\n", 0, 2, 0},
    {"indent negative", " x", 0, 2, 0, newline_and_indent, TRUE, -1, FALSE, " x\n", 0, 2, 0},
};

// WithParamInterface adds just the row; TestWithParam would bring in a second gtest Test base
// beside the one in EditorTest.
class TabCommands : public EditorTest, public ::testing::WithParamInterface<TabCase> {};

TEST_P(TabCommands, ChangeTheTextAsExpected) {
    const TabCase& c = GetParam();
    set_text(c.text);
    set_point(c.line, c.offset);
    // The size is a global, so it is set for each row, 0 included, and no row depends on what was
    // there before.
    soft_tab_size = c.soft_tab;
    EXPECT_EQ(c.command(c.f, c.n), c.status);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(point(), std::make_pair(c.expected_line, c.expected_offset));
    // In the table only handle_tab with the arguments 4 and 0 changes the size; the other rows
    // expect the value they started with.
    EXPECT_EQ(soft_tab_size, c.expected_soft_tab);
}

INSTANTIATE_TEST_SUITE_P(Table, TabCommands, ::testing::ValuesIn(tab_cases), [](const auto& info) {
    std::string name;
    // gtest takes letters, digits and underscores in test names, so "detab a TAB b" becomes
    // detab_a_TAB_b. Rows that differ just in punctuation would get the same name, which gtest
    // rejects. The cast is needed because isalnum is undefined for negative char values.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

class TabCommandTest : public EditorTest {};

TEST_F(TabCommandTest, LineCommandsAreRefusedInViewMode) {
    // handle_tab is not in this list because with an argument it may only set the size, which view
    // mode permits; it is checked separately below.
    const CommandFunction refused[] = {detab_line, entab_line, trim_line, newline_and_indent};
    set_text("\ta  ");
    set_point(0, 3);
    current_buffer->modes |= MODE_VIEW;
    for (CommandFunction command : refused) {
        // Cleared before each command, so that the count of 1 proves one beep per refusal and not
        // a sum.
        pc().beeps = 0;
        EXPECT_EQ(command(FALSE, 1), FALSE);
        EXPECT_EQ(pc().beeps, 1);
        EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    }
    EXPECT_EQ(buffer_text(), "\ta  \n");
    EXPECT_EQ(point(), std::make_pair(0, 3));
    // Changing the soft tab size needs no change to the text; inserting does.
    EXPECT_EQ(handle_tab(TRUE, 4), TRUE);
    EXPECT_EQ(soft_tab_size, 4);
    EXPECT_EQ(handle_tab(FALSE, 1), FALSE);
    EXPECT_EQ(buffer_text(), "\ta  \n");
}

TEST_F(TabCommandTest, LinePassesEndTheLineMotionChain) {
    set_text("a \nb \nc ");
    // Makes it look as if a line motion had just run. trim_line walks down two lines, yet it must
    // not leave the flag behind, or the next command would take it for a motion too.
    last_command_flags = LINE_MOTION_FLAG;
    this_command_flags = 0;
    // Cleared so that the UPDATE_LINE seen at the end can only come from trim_line.
    current_window->update_flags = 0;
    EXPECT_EQ(trim_line(TRUE, 2), TRUE);
    EXPECT_EQ(this_command_flags & LINE_MOTION_FLAG, 0);
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    EXPECT_TRUE(current_window->update_flags & UPDATE_LINE);
}

TEST_F(TabCommandTest, TrimMovesAnotherWindowsPointAndMarkToTheNewEnd) {
    set_text("abc    ");
    Window* other = heap_new<Window>();
    *other = *current_window;
    // The copy also took over the first window's next pointer; it is cleared so that the list ends
    // here once the window is linked in.
    other->next = nullptr;
    current_window->next = other;
    ++current_buffer->window_count;
    // The text has 7 characters, so offset 6 lies inside the blanks and the mark at 7 is at the
    // line end. Trimming leaves 3 characters, and offsets beyond that have to come back to 3.
    other->point_offset = 6;
    other->mark_line = other->point_line;
    other->mark_offset = 7;
    set_point(0, 1);
    EXPECT_EQ(trim_line(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "abc\n");
    EXPECT_EQ(other->point_offset, 3);
    EXPECT_EQ(other->mark_offset, 3);
}

TEST_F(TabCommandTest, DetabKeepsTheTabWhenTheSpacesFindNoMemory) {
    // Sixteen characters fill the line; two spaces for the TAB need a bigger one.
    set_text("abcdefghijklmn\tX");
    // The TAB stands at column 14 and would become two spaces, making 17 characters out of 16. The
    // command returns TRUE even so; what shows the failure is that the TAB is still there.
    pc().fail_allocations = 1;
    EXPECT_EQ(detab_line(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "abcdefghijklmn\tX\n");
    pc().fail_allocations = 0;
    // A pass leaves the point on the next line, so it goes back before the second try, which
    // proves that the failed one left the line usable.
    set_point(0, 0);
    EXPECT_EQ(detab_line(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "abcdefghijklmn  X\n");
}

TEST_F(TabCommandTest, DetabAndEntabOfOneLongLine) {
    // 200000 TABs on one line. Reworking the line TAB by TAB or run by run would move
    // its rest once each, some hundreds of GB here, far past the test's time limit;
    // the results are checked here, not the time.
    std::string tabbed;
    std::string spaced;
    // "ab" and a TAB fill exactly 8 columns, so each group equals "ab" and six spaces wherever it
    // stands in the line.
    for (int i = 0; i < 200000; ++i) {
        tabbed += "ab\t";
        spaced += "ab      ";
    }
    // Spaces that reach a stop at the line end stay: the x keeps the last run a run.
    set_text(tabbed + "x");
    EXPECT_EQ(detab_line(FALSE, 1), TRUE);
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both strings, more than a
    // megabyte, on a mismatch.
    EXPECT_TRUE(buffer_text() == spaced + "x\n");
    set_point(0, 0);
    EXPECT_EQ(entab_line(FALSE, 1), TRUE);
    EXPECT_TRUE(buffer_text() == tabbed + "x\n");
}

TEST_F(TabCommandTest, AnotherWindowsPointAndMarkKeepTheirCharacters) {
    Window* other = heap_new<Window>();
    *other = *current_window;
    other->next = nullptr;
    current_window->next = other;
    ++current_buffer->window_count;
    // In "a\tb\tc" the first TAB grows to seven spaces, so b moves from 2 to 8, the second TAB
    // from 3 to 9 and the end from 5 to 17. The other way round, the run at 2 to 7 shrinks to a
    // TAB at 2: x goes from 8 to 3, y from 11 to 6, and a mark inside the run lands on the TAB.
    const struct {
        const char* text;
        CommandFunction command;
        int point, mark;  // the other window's, before and after
        int new_point, new_mark;
        const char* expected;
    } rows[] = {
        {"a\tb\tc", detab_line, 2, 1, 8, 1, "a       b       c\n"},  // on b; on the first TAB
        {"a\tb\tc", detab_line, 3, 5, 9, 17, "a       b       c\n"},  // on the second TAB; at the end
        {"ab      x  y", entab_line, 8, 4, 3, 2, "ab\tx  y\n"},          // on x; inside the run
        {"ab      x  y", entab_line, 11, 0, 6, 0, "ab\tx  y\n"},         // on y; at the start
    };
    for (const auto& r : rows) {
        set_text(r.text);
        // The other window is pointed at the first line of the text just set, since its pointers
        // from the previous row belong to the earlier text.
        other->point_line = other->mark_line = other->top_line = line_at(0);
        other->point_offset = r.point;
        other->mark_offset = r.mark;
        set_point(0, 0);
        EXPECT_EQ(r.command(FALSE, 1), TRUE);
        EXPECT_EQ(buffer_text(), r.expected);
        // Expanding TABs can need a bigger block for the line, so the other window must end up on
        // the line that is now first, not on the one it was given.
        EXPECT_EQ(other->point_line, line_at(0));
        EXPECT_EQ(other->point_offset, r.new_point) << r.text;
        EXPECT_EQ(other->mark_offset, r.new_mark) << r.text;
    }
}

TEST_F(TabCommandTest, NewlineAndIndentStopsWhenTheBreakFindsNoMemory) {
    set_text("\tx");
    set_point(0, 2);
    pc().fail_allocations = 1;
    // The count is 3, but the first break already fails. The command has to give up there with no
    // line added.
    EXPECT_EQ(newline_and_indent(TRUE, 3), FALSE);
    EXPECT_EQ(buffer_text(), "\tx\n");
}

}  // namespace
