/*
 * Checks the C mode editing commands: the indentation of new lines, the outdent of a typed brace
 * or pound sign, the jump to a matching fence and the brief flash of that partner. The first three
 * run from tables or short tests that set the text and point, call the command and compare text,
 * point and beeps. The flash leaves no trace in the buffer, so its tests replace the terminal's
 * flush function and record where the cursor stands at each flush. That hook is installed after a
 * first display update, which keeps the update out of the record.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/command_loop.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/window.h"
#include "edit/c_mode.h"
#include "edit/tabs.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "support/editor_fixture.h"

namespace {

// Turns a case's description into a test name by putting '_' for anything but letters and digits,
// since a test name may not hold blanks or punctuation. Descriptions must still differ after that,
// because names within a suite have to be unique. The cast is needed because isalnum is undefined
// for negative char values.
std::string name_of(const char* text) {
    std::string name;
    for (const char* p = text; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// --- indentation of new lines and typed '}' and '#' ---

enum class Action { NEWLINE, BRACE, POUND };

// One call of a command. The text is set and point put at line and offset, and expected holds the
// whole buffer afterwards with a newline after its last line too, as buffer_text() gives it.
struct IndentCase {
    const char* name;
    std::string text;
    int line, offset;
    int16_t soft_tab;
    Action action;
    int count;  // of the brace
    std::string expected;
    int expected_line, expected_offset;
};

// Lets a failing test print the case's description instead of the bytes of the struct.
void PrintTo(const IndentCase& c, std::ostream* os) { *os << c.name; }

// With no soft tab the step is 8 columns. A brace behind blanks deletes back to the previous step:
// ten spaces go to column 8, four spaces with step 4 to column 0. A TAB is deleted whole, so "
// \t" goes from column 8 to 2 although the step is 4. A newline copies the leading blanks, but
// where only blanks stand before point it copies one fewer: 3 of 4, and none of 1. A brace at the
// end adds one indentation, a TAB or soft-tab spaces.
const IndentCase indent_cases[] = {
    {"newline after a brace indents once more", "\tif (x) {", 0, 9, 0, Action::NEWLINE, 1, "\tif (x) {\n\t\t\n", 1, 2},
    {"newline after a brace with soft tabs", "\tif (x) {", 0, 9, 4, Action::NEWLINE, 1, "\tif (x) {\n\t    \n", 1, 5},
    {"newline copies the leading blanks", "  \tx = 1;", 0, 9, 0, Action::NEWLINE, 1, "  \tx = 1;\n  \t\n", 1, 3},
    {"newline after the first of four blanks copies none", "    ", 0, 1, 0, Action::NEWLINE, 1, " \n   \n", 1, 0},
    {"newline after four blanks copies three", "    x", 0, 4, 0, Action::NEWLINE, 1, "    \n   x\n", 1, 3},
    {"newline at the line start", "ab", 0, 0, 0, Action::NEWLINE, 1, "\nab\n", 1, 0},
    {"newline copies at most 127 blanks", std::string(130, ' ') + "x", 0, 131, 0, Action::NEWLINE, 1,
     std::string(130, ' ') + "x\n" + std::string(127, ' ') + "\n", 1, 127},
    {"brace after two TABs keeps one", "\t\t", 0, 2, 0, Action::BRACE, 1, "\t}\n", 0, 2},
    {"brace after four spaces with soft tab 4", "    ", 0, 4, 4, Action::BRACE, 1, "}\n", 0, 1},
    {"brace after ten spaces goes to column 8", "          ", 0, 10, 0, Action::BRACE, 1, "        }\n", 0, 9},
    {"brace deleting a TAB may go below the step", "  \t", 0, 3, 4, Action::BRACE, 1, "  }\n", 0, 3},
    {"brace after text is inserted as it is", "x  ", 0, 3, 0, Action::BRACE, 1, "x  }\n", 0, 4},
    {"brace at the line start", "ab", 0, 0, 0, Action::BRACE, 1, "}ab\n", 0, 1},
    {"brace with a count", "\t\t", 0, 2, 0, Action::BRACE, 3, "\t}}}\n", 0, 4},
    {"pound after blanks goes to column 0", " \t ", 0, 3, 0, Action::POUND, 1, "#\n", 0, 1},
    {"pound keeps what follows point", "\t x", 0, 2, 0, Action::POUND, 1, "#x\n", 0, 1},
    {"pound after text", "a ", 0, 2, 0, Action::POUND, 1, "a #\n", 0, 3},
    {"pound at the line start", "ab", 0, 0, 0, Action::POUND, 1, "#ab\n", 0, 1},
};

class CModeIndent : public EditorTest, public ::testing::WithParamInterface<IndentCase> {};

TEST_P(CModeIndent, ShapesTheLine) {
    const IndentCase& c = GetParam();
    set_text(c.text);
    set_point(c.line, c.offset);
    soft_tab_size = c.soft_tab;
    // The count reaches the brace command alone; the other two commands take no count.
    int status = c.action == Action::NEWLINE ? c_mode_newline()
                 : c.action == Action::BRACE ? c_mode_insert_brace(c.count, '}')
                                             : c_mode_insert_pound();
    EXPECT_EQ(status, TRUE);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(point(), std::make_pair(c.expected_line, c.expected_offset));
}

INSTANTIATE_TEST_SUITE_P(Table, CModeIndent, ::testing::ValuesIn(indent_cases),
                         [](const auto& info) { return name_of(info.param.name); });

class CModeTest : public EditorTest {};

TEST_F(CModeTest, ViewBufferRefusesTheOutdentAndTheInsertion) {
    // Two TABs before point give both commands something to delete. With no blanks there, the
    // deletion would not be tried and its refusal not heard.
    set_text("\t\t");
    set_point(0, 2);
    current_buffer->modes |= MODE_VIEW | MODE_CMODE;
    EXPECT_EQ(c_mode_insert_brace(1, '}'), FALSE);
    EXPECT_EQ(c_mode_insert_pound(), FALSE);
    EXPECT_EQ(buffer_text(), "\t\t\n");
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    // One refusal of the deletion and one of the insertion, each time.
    EXPECT_EQ(pc().beeps, 4);
}

TEST_F(CModeTest, NewlineFailsWhenTheBreakFindsNoMemory) {
    set_text("\tx {");
    set_point(0, 4);
    // The first allocation fails, which is the one for the line break. The command must then stop:
    // going on to indent would put blanks into the old line.
    pc().fail_allocations = 1;
    EXPECT_EQ(c_mode_newline(), FALSE);
    EXPECT_EQ(buffer_text(), "\tx {\n");
}

// --- goto-matching-fence ---

struct FenceCase {
    const char* name;
    const char* text;
    int line, offset;
    int status;
    int expected_line, expected_offset;
};

void PrintTo(const FenceCase& c, std::ostream* os) { *os << c.name; }

// The search counts depth for one kind of fence. From offset 0 of "[[]]" the depth goes 1, 2, 1, 0
// and ends at offset 3. In "((a)" it is still 1 at the end of the buffer, so there is no partner.
// "(]" fails because a bracket doesn't change the depth of parentheses. Several cases put a fence
// or its partner on the first or last character, where a scan may stop one step early.
const FenceCase fence_cases[] = {
    {"open parenthesis to its partner", "f(a[1], (b))", 0, 1, TRUE, 0, 11},
    {"closing parenthesis back to its partner", "f(a[1], (b))", 0, 11, TRUE, 0, 1},
    {"brackets nest", "[[]]", 0, 0, TRUE, 0, 3},
    {"inner bracket", "[[]]", 0, 2, TRUE, 0, 1},
    {"braces across lines", "{\n  x;\n}", 0, 0, TRUE, 2, 0},
    {"back to the buffer's first character", "{\n  x;\n}", 2, 0, TRUE, 0, 0},
    {"pair at the buffer start", "()", 0, 1, TRUE, 0, 0},
    {"not a fence", "f(x)", 0, 2, FALSE, 0, 2},
    {"line end is not a fence", "f(x)", 0, 4, FALSE, 0, 4},
    {"end of the buffer", "f(x)", 1, 0, FALSE, 1, 0},
    {"no partner forwards", "((a)", 0, 0, FALSE, 0, 0},
    {"no partner backwards", "a))", 0, 2, FALSE, 0, 2},
    {"brace that ends the buffer", "a\n{", 1, 0, FALSE, 1, 0},
    {"other fences do not count", "(]", 0, 0, FALSE, 0, 0},
};

class GotoMatchingFence : public EditorTest, public ::testing::WithParamInterface<FenceCase> {};

TEST_P(GotoMatchingFence, FindsThePartnerOrBeeps) {
    const FenceCase& c = GetParam();
    set_text(c.text);
    set_point(c.line, c.offset);
    EXPECT_EQ(goto_matching_fence(FALSE, 1), c.status);
    EXPECT_EQ(point(), std::make_pair(c.expected_line, c.expected_offset));
    // A failed search beeps once and says nothing on the message line.
    EXPECT_EQ(pc().beeps, c.status == TRUE ? 0 : 1);
    EXPECT_EQ(message(), "");
}

INSTANTIATE_TEST_SUITE_P(Table, GotoMatchingFence, ::testing::ValuesIn(fence_cases),
                         [](const auto& info) { return name_of(info.param.name); });

// --- the flash of a typed closing fence ---

std::vector<std::pair<int, int>> cursor_at_flush;
void recording_flush() { cursor_at_flush.emplace_back(physical_row, physical_col); }

class FenceFlash : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        cursor_at_flush.clear();
        // The length of the pause, which shows in the tests as three flushes with the cursor on
        // the partner.
        terminal.pause_count = 3;
        current_buffer->modes |= MODE_CMODE;
        // Brings the screen up to date while the earlier flush function is still in place, so the
        // tests record only flushes that follow the key.
        update_display(TRUE);
        terminal.flush = recording_flush;
    }
};

TEST_F(FenceFlash, CursorStandsOnThePartnerForThePause) {
    set_text("x\n(a(b)c");
    set_point(1, 6);
    EXPECT_EQ(execute_key(')', FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "x\n(a(b)c)\n");
    EXPECT_EQ(point(), std::make_pair(1, 7));
    // The first flush shows the typed character with the cursor behind it, at column 7. The three
    // flushes of the pause follow, with the cursor on the outer parenthesis at column 0: the inner
    // pair (b) was counted and passed over.
    const std::vector<std::pair<int, int>> expected = {{1, 7}, {1, 0}, {1, 0}, {1, 0}};
    EXPECT_EQ(cursor_at_flush, expected);
}

TEST_F(FenceFlash, PartnerThatIsTheBuffersFirstCharacterFlashes) {
    set_text("[a");
    set_point(0, 2);
    EXPECT_EQ(flash_matching_fence(']'), TRUE);
    // One flush for the update and three for the pause. A backward scan that gave up on reaching
    // the first character without testing it would leave this at one.
    ASSERT_EQ(cursor_at_flush.size(), 4u);
    EXPECT_EQ(cursor_at_flush.back(), std::make_pair(0, 0));
    EXPECT_EQ(point(), std::make_pair(0, 2));
}

TEST_F(FenceFlash, NoFlashForAPartnerAboveTheWindow) {
    set_text("{\nab");
    current_window->top_line = line_at(1);
    current_window->update_flags |= UPDATE_ALL;
    set_point(1, 2);
    EXPECT_EQ(execute_key('}', FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "{\nab}\n");
    // The update that shows the typed brace still flushes once. A partner that exists but can't be
    // seen is no error, hence no beep and no message.
    EXPECT_EQ(cursor_at_flush.size(), 1u);
    EXPECT_EQ(point(), std::make_pair(1, 3));
    EXPECT_EQ(pc().beeps, 0);
    EXPECT_EQ(message(), "");
}

TEST_F(FenceFlash, NoFlashWithoutAPartnerOrForTheBuffersOnlyCharacter) {
    set_text("a]");
    set_point(0, 2);
    EXPECT_EQ(flash_matching_fence(']'), TRUE);
    // The fence itself is the whole buffer, so nothing stands before it to scan.
    set_text("]");
    set_point(0, 1);
    EXPECT_EQ(flash_matching_fence(']'), TRUE);
    EXPECT_EQ(cursor_at_flush.size(), 2u);  // the first update of each, nothing more
}

TEST_F(FenceFlash, TypeAheadCutsThePauseShort) {
    set_text("(a");
    set_point(0, 2);
    // The key is queued before the fence is typed, so it is already waiting when the display would
    // be updated. Then even the first flush is left out, while the fence is still inserted.
    pc().type("x");
    EXPECT_EQ(execute_key(')', FALSE, 1), TRUE);
    EXPECT_TRUE(cursor_at_flush.empty());
    EXPECT_EQ(point(), std::make_pair(0, 3));
}

}  // namespace
