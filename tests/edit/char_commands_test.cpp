/*
 * Runs character editing commands on small buffers and compares the status, text, point and, where
 * it matters, the kill buffer, the message and the unread keys with what is expected. Two tables
 * feed parameterized tests, one for commands that change text and one for the position report. The
 * other tests cover what a table row cannot hold: state carried from one command to the next,
 * modes, the fill column, a hook binding and very large buffers. Setup order matters throughout:
 * the text goes in first, because point is then given as a line index into it, and keys are queued
 * before the command that reads them.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/command_loop.h"
#include "core/line.h"
#include "core/modes.h"
#include "edit/char_commands.h"
#include "keys/command_table.h"
#include "keys/key_codes.h"
#include "support/editor_fixture.h"

namespace {

// Joins the kill buffer's chunks into one string. Every chunk before the tail counts as full, so
// its whole KILL_CHUNK_SIZE is taken; the tail gives kill_tail_used bytes. A null kill_head gives
// an empty string. Lengths are passed explicitly, so NUL bytes survive.
std::string kill_text() {
    std::string text;
    for (KillChunk* c = kill_head; c; c = c->next)
        text.append(reinterpret_cast<const char*>(c->data), size_t(c == kill_tail ? kill_tail_used : KILL_CHUNK_SIZE));
    return text;
}

// One run of a command: the buffer and point before it, the arguments and keys it gets, and the
// state it must leave.
struct Case {
    const char* name;
    const char* text;
    int line, offset;  // point; line = line count is the end of the buffer
    CommandFunction command;
    // Passed to the command unchanged. The count holds even when f is FALSE: "delete previous"
    // passes FALSE and 2 and loses two characters. There f decides about the kill buffer instead,
    // which stays empty, while the TRUE row over a line end saves "\nc".
    int f, n;
    // A std::string and not a plain pointer, because some rows contain NUL bytes and need an
    // explicit length.
    std::string keys;
    int status;
    std::string expected;  // every line followed by '\n'
    int expected_line, expected_offset;
    // An empty string is a real check: the kill buffer must be empty afterwards.
    const char* expected_kill;  // null: not looked at
};

// GoogleTest finds this overload by argument type and prints the row's name when a test fails. The
// generated test names carry just an index.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Rows with status FALSE also pin down what a failed command leaves behind. "delete previous at
// the start" asks for two characters with one before point: the text stays, yet point ends at
// offset 0. A negative count for insert_string repeats like a positive one: "a\rb" with -2 gives
// "a\nba\nb", with point after the last b.
const Case cases[] = {
    {"transpose inside a line", "abc", 0, 1, transpose_characters, FALSE, 1, "", TRUE, "bac\n", 0, 1, nullptr},
    {"transpose at the line end", "abc", 0, 3, transpose_characters, FALSE, 1, "", TRUE, "acb\n", 0, 3, nullptr},
    {"transpose at the line start", "abc", 0, 0, transpose_characters, FALSE, 1, "", FALSE, "abc\n", 0, 0, nullptr},
    {"transpose one character", "a", 0, 1, transpose_characters, FALSE, 1, "", FALSE, "a\n", 0, 1, nullptr},
    {"transpose an empty line", "\n", 0, 0, transpose_characters, FALSE, 1, "", FALSE, "\n", 0, 0, nullptr},
    {"quote Return inserts CR", "ab", 0, 1, quote_character, FALSE, 1, "\r", TRUE, "a\rb\n", 0, 2, nullptr},
    {"quote ^J breaks the line", "ab", 0, 1, quote_character, FALSE, 1, "\n", TRUE, "a\nb\n", 1, 0, nullptr},
    {"quote three times", "ab", 0, 1, quote_character, TRUE, 3, "\x01", TRUE, "a\x01\x01\x01" "b\n", 0, 4, nullptr},
    {"quote with a negative count", "ab", 0, 1, quote_character, TRUE, -1, "x", FALSE, "ab\n", 0, 1, nullptr},
    {"quote with count zero", "ab", 0, 1, quote_character, TRUE, 0, "x", TRUE, "ab\n", 0, 1, nullptr},
    // An extended key arrives as 0 and its scan code; ^@ is the pair 0, 03h.
    {"quote ^@ inserts one NUL", "ab", 0, 1, quote_character, FALSE, 1, std::string("\0\x03", 2), TRUE,
     std::string("a\0b\n", 4), 0, 2, nullptr},
    {"quote F1 inserts its 0 twice", "ab", 0, 1, quote_character, TRUE, 2, std::string("\0;", 2), TRUE,
     std::string("a\0\0b\n", 5), 0, 3, nullptr},
    {"quote an extended key with a negative count", "ab", 0, 1, quote_character, TRUE, -1, std::string("\0;", 2),
     FALSE, "ab\n", 0, 1, nullptr},
    {"open three lines", "abcd", 0, 2, open_line, TRUE, 3, "", TRUE, "ab\n\n\ncd\n", 0, 2, nullptr},
    {"open no line", "abcd", 0, 2, open_line, TRUE, 0, "", TRUE, "abcd\n", 0, 2, nullptr},
    {"open a negative count", "abcd", 0, 2, open_line, TRUE, -1, "", FALSE, "abcd\n", 0, 2, nullptr},
    {"newline splits", "abcd", 0, 2, newline, FALSE, 1, "", TRUE, "ab\ncd\n", 1, 0, nullptr},
    {"newline twice", "abcd", 0, 2, newline, TRUE, 2, "", TRUE, "ab\n\ncd\n", 2, 0, nullptr},
    {"newline at the end of the buffer", "ab", 1, 0, newline, FALSE, 1, "", TRUE, "ab\n\n", 2, 0, nullptr},
    {"newline negative", "ab", 0, 1, newline, TRUE, -1, "", FALSE, "ab\n", 0, 1, nullptr},
    {"blank lines below a text line", "a\n\n\n\nb", 0, 0, delete_blank_lines, FALSE, 1, "", TRUE, "a\nb\n", 1, 0, nullptr},
    {"blank lines around point", "a\n\n\n\nb", 2, 0, delete_blank_lines, FALSE, 1, "", TRUE, "a\nb\n", 1, 0, nullptr},
    {"blank lines at the start keep one", "\n\n\nx", 1, 0, delete_blank_lines, FALSE, 1, "", TRUE, "\nx\n", 1, 0, nullptr},
    {"blank lines at the end", "a\n\n\n", 0, 1, delete_blank_lines, FALSE, 1, "", TRUE, "a\n", 1, 0, nullptr},
    {"blank lines from the end of the buffer", "a\n\n\n", 3, 0, delete_blank_lines, FALSE, 1, "", TRUE, "a\n", 1, 0, nullptr},
    {"no blank lines", "a\nb", 0, 1, delete_blank_lines, FALSE, 1, "", TRUE, "a\nb\n", 0, 1, nullptr},
    {"empty buffer has no blank lines", "", 0, 0, delete_blank_lines, FALSE, 1, "", TRUE, "", 0, 0, nullptr},
    {"delete next", "abc", 0, 1, delete_next_character, FALSE, 1, "", TRUE, "ac\n", 0, 1, nullptr},
    {"delete next over a line end", "ab\ncd", 0, 1, delete_next_character, TRUE, 3, "", TRUE, "ad\n", 0, 1, "b\nc"},
    {"delete next backwards", "abc", 0, 3, delete_next_character, TRUE, -2, "", TRUE, "a\n", 0, 1, "bc"},
    {"delete next at the end of the buffer", "ab", 1, 0, delete_next_character, FALSE, 1, "", FALSE, "ab\n", 1, 0, nullptr},
    {"delete previous", "abc", 0, 3, delete_previous_character, FALSE, 2, "", TRUE, "a\n", 0, 1, ""},
    {"delete previous over a line end", "ab\ncd", 1, 1, delete_previous_character, TRUE, 2, "", TRUE, "abd\n", 0, 2, "\nc"},
    {"delete previous at the start", "abc", 0, 1, delete_previous_character, FALSE, 2, "", FALSE, "abc\n", 0, 0, nullptr},
    {"kill the rest of the line", "abc\ndef", 0, 1, kill_to_end_of_line, FALSE, 1, "", TRUE, "a\ndef\n", 0, 1, "bc"},
    {"kill at the line end joins", "abc\ndef", 0, 3, kill_to_end_of_line, FALSE, 1, "", TRUE, "abcdef\n", 0, 3, "\n"},
    {"kill to the line start", "abc\ndef", 0, 2, kill_to_end_of_line, TRUE, 0, "", TRUE, "c\ndef\n", 0, 0, "ab"},
    {"kill two lines", "abc\ndef\ng", 0, 1, kill_to_end_of_line, TRUE, 2, "", TRUE, "ag\n", 0, 1, "bc\ndef\n"},
    {"kill more lines than exist", "abc\ndef", 0, 0, kill_to_end_of_line, TRUE, 3, "", FALSE, "abc\ndef\n", 0, 0, ""},
    {"kill a negative count", "abc", 0, 0, kill_to_end_of_line, TRUE, -1, "", FALSE, "abc\n", 0, 0, ""},
    {"insert a string", "xy", 0, 1, insert_string, FALSE, 1, "ab\x1b", TRUE, "xaby\n", 0, 3, nullptr},
    {"insert a string with a newline, twice", "", 0, 0, insert_string, TRUE, -2, "a\rb\x1b", TRUE, "a\nba\nb\n", 2, 1,
     nullptr},
    {"insert a string four times on one line", "xy", 0, 1, insert_string, TRUE, 4, "abc\x1b", TRUE, "xabcabcabcabcy\n", 0,
     13, nullptr},
    {"insert a string four times at the end", "", 0, 0, insert_string, TRUE, -4, "ab\x1b", TRUE, "abababab\n", 0, 8,
     nullptr},
    {"insert an empty string", "xy", 0, 1, insert_string, FALSE, 1, "\x1b", FALSE, "xy\n", 0, 1, nullptr},
    {"insert string aborted", "xy", 0, 1, insert_string, FALSE, 1, "ab\x07", ABORTED, "xy\n", 0, 1, nullptr},
};

// EditorTest already is a GoogleTest fixture, so WithParamInterface adds the parameter without
// bringing in a second Test base.
class CharCommands : public EditorTest, public ::testing::WithParamInterface<Case> {};

TEST_P(CharCommands, ChangeTheTextAsExpected) {
    const Case& c = GetParam();
    set_text(c.text);
    set_point(c.line, c.offset);
    // Without this, text left from an earlier kill could show up in the comparison with
    // expected_kill.
    clear_kill_buffer();
    // The keys must be waiting before the call, since quote_character and insert_string read them
    // while they run.
    pc().type(c.keys);
    EXPECT_EQ(c.command(c.f, c.n), c.status);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(point(), std::make_pair(c.expected_line, c.expected_offset));
    if (c.expected_kill) {
        EXPECT_EQ(kill_text(), c.expected_kill);
    }
    // A command has to take its keys even when it then fails: quoting with count -1 still consumes
    // the x, and for an extended key both bytes.
    EXPECT_TRUE(pc().keys.empty());
}

INSTANTIATE_TEST_SUITE_P(CharCommands, CharCommands, ::testing::ValuesIn(cases));

class CharCommandTest : public EditorTest {};

// Blank lines below point give delete_blank_lines something to remove, so an unrefused call would
// show in the text.
TEST_F(CharCommandTest, ViewModeRefusesEveryChangingCommandBeforeAnythingElse) {
    const CommandFunction refused[] = {transpose_characters, quote_character,       open_line,
                                       newline,              delete_blank_lines,    delete_next_character,
                                       delete_previous_character, kill_to_end_of_line};
    set_text("ab\n\n\ncd");
    set_point(0, 1);
    // A marker: a command that emptied the kill buffer or added to it before refusing would change
    // this "k".
    append_to_kill_buffer('k');
    current_buffer->modes |= MODE_VIEW;
    for (CommandFunction command : refused) {
        // Reset on each pass, so that the count of one belongs to this command alone.
        pc().beeps = 0;
        pc().type("x");
        EXPECT_EQ(command(TRUE, 2), FALSE);
        EXPECT_EQ(pc().beeps, 1);
        EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
        EXPECT_EQ(pc().keys.size(), 1u);  // not even quote-character reads its key
        pc().keys.clear();
    }
    EXPECT_EQ(buffer_text(), "ab\n\n\ncd\n");
    EXPECT_EQ(kill_text(), "k");
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
}

// Uses execute_key, since the chain spans several commands. The first ^K joins the lines to
// "abcd", the second removes "cd", leaving "ab" and "ef". ^F steps over the line end to "ef", and
// the last ^K replaces the saved "\ncd" with "ef".
TEST_F(CharCommandTest, KillsInARowAppendAndAnyOtherCommandStartsAfresh) {
    set_text("ab\ncd\nef");
    set_point(0, 2);
    EXPECT_EQ(execute_key(0x014B, FALSE, 1), TRUE);  // ^K at the line end: the line end
    EXPECT_EQ(execute_key(0x014B, FALSE, 1), TRUE);  // then the rest of the joined line
    EXPECT_EQ(kill_text(), "\ncd");
    EXPECT_EQ(execute_key(0x0146, FALSE, 1), TRUE);  // ^F breaks the chain
    EXPECT_EQ(execute_key(0x014B, FALSE, 1), TRUE);
    EXPECT_EQ(kill_text(), "ef");
    EXPECT_EQ(buffer_text(), "ab\n\n");
}

TEST_F(CharCommandTest, RefusedKillStillEndsAnEarlierKill) {
    set_text("abc");
    append_to_kill_buffer('x');
    // Says that the previous command was no kill, so the x is an old kill. It is dropped before
    // the count is looked at, unlike in VIEW mode, where the refusal comes first and the old kill
    // survives.
    last_command_flags = 0;
    EXPECT_EQ(kill_to_end_of_line(TRUE, -1), FALSE);
    EXPECT_EQ(message(), "neg kill");
    EXPECT_EQ(kill_text(), "");
}

TEST_F(CharCommandTest, SetFillColumnStoresAnyCount) {
    EXPECT_EQ(set_fill_column(FALSE, 1), TRUE);
    EXPECT_EQ(fill_column, 1);
    EXPECT_EQ(message(), "[Fill column is 1]");
    EXPECT_EQ(set_fill_column(TRUE, -5), TRUE);
    EXPECT_EQ(fill_column, -5);
    EXPECT_EQ(message(), "[Fill column is -5]");
}

// The counter has namespace scope because the hook is bound as a plain function and cannot capture
// anything. Each test that binds the hook sets it back to 0.
int wrap_hook_runs = 0;
int counting_wrap_hook(int, int) {
    ++wrap_hook_runs;
    return TRUE;
}

TEST_F(CharCommandTest, NewlinePastTheFillColumnRunsTheWrapHookFirst) {
    int end = live_binding_count();
    remove_key_binding(WRAP_HOOK_KEY);
    // Counted again after the removal, which can shorten the table. The new entry goes into the
    // slot just past the live ones.
    end = live_binding_count();
    key_bindings[end] = {WRAP_HOOK_KEY, counting_wrap_hook};
    wrap_hook_runs = 0;
    set_text("a long line of text");
    set_point(0, 19);
    current_buffer->modes |= MODE_WRAP;
    fill_column = 10;
    // Count zero separates the two steps: point is at column 19, past 10, so the hook runs, but no
    // line break follows.
    EXPECT_EQ(newline(TRUE, 0), TRUE);
    EXPECT_EQ(wrap_hook_runs, 1);
    EXPECT_EQ(buffer_text(), "a long line of text\n");
    set_point(0, 10);  // column 10 is not past the fill column
    EXPECT_EQ(newline(FALSE, 1), TRUE);
    EXPECT_EQ(wrap_hook_runs, 1);
    EXPECT_EQ(buffer_text(), "a long lin\ne of text\n");
}

TEST_F(CharCommandTest, NewlineInCModeIndentsASingleBreakOnly) {
    remove_key_binding(WRAP_HOOK_KEY);
    key_bindings[live_binding_count()] = {WRAP_HOOK_KEY, counting_wrap_hook};
    wrap_hook_runs = 0;
    current_buffer->modes |= MODE_CMODE | MODE_WRAP;
    // The TAB takes 8 columns and "if (x) {" another 8, so point is at column 16, past the fill
    // column in both halves. Whether the hook runs therefore depends on the count alone.
    fill_column = 4;
    set_text("\tif (x) {");
    set_point(0, 9);
    EXPECT_EQ(newline(FALSE, 1), TRUE);
    // The new line has one TAB more than the line above it, which ends in an opening brace.
    EXPECT_EQ(buffer_text(), "\tif (x) {\n\t\t\n");
    EXPECT_EQ(point(), std::make_pair(1, 2));
    EXPECT_EQ(wrap_hook_runs, 0);  // the CMODE break makes no word-wrap step
    // More than one break: plain line breaks, after the word-wrap step.
    set_text("\tif (x) {");
    set_point(0, 9);
    EXPECT_EQ(newline(TRUE, 2), TRUE);
    EXPECT_EQ(buffer_text(), "\tif (x) {\n\n\n");
    EXPECT_EQ(point(), std::make_pair(2, 0));
    // The counter was not reset between the halves; it was still 0 after the first, so this one
    // run comes from the second.
    EXPECT_EQ(wrap_hook_runs, 1);
}

struct PositionCase {
    const char* name;
    const char* text;
    int line, offset;
    const char* message;
};

void PrintTo(const PositionCase& c, std::ostream* os) { *os << c.name; }

const PositionCase position_cases[] = {
    {"empty buffer", "", 0, 0, "Line 1/1 Col 0/0 Char 0/0 (0%) char = 0xA"},
    {"second of two lines", "ab\nc", 1, 0, "Line 2/3 Col 0/1 Char 3/5 (60%) char = 0x63"},
    {"at a line end", "ab\nc", 0, 2, "Line 1/3 Col 2/2 Char 2/5 (40%) char = 0xA"},
    {"end of the buffer", "ab\nc", 2, 0, "Line 3/3 Col 0/0 Char 5/5 (100%) char = 0xA"},
    {"columns count TABs", "\tab", 0, 1, "Line 1/2 Col 8/10 Char 1/4 (25%) char = 0x61"},
    {"high byte", "\xE9", 0, 0, "Line 1/2 Col 0/1 Char 0/2 (0%) char = 0xE9"},
};

class BufferPosition : public EditorTest, public ::testing::WithParamInterface<PositionCase> {};

TEST_P(BufferPosition, ShowsWherePointIs) {
    const PositionCase& c = GetParam();
    set_text(c.text);
    set_point(c.line, c.offset);
    EXPECT_EQ(buffer_position(FALSE, 1), TRUE);
    EXPECT_EQ(message(), c.message);
}

INSTANTIATE_TEST_SUITE_P(CharCommands, BufferPosition, ::testing::ValuesIn(position_cases));

TEST_F(CharCommandTest, BufferPositionCountsBeyondSixteenBits) {
    // 100,000 lines of 250 characters: 25.1 million characters, whose percentages
    // overflow 32-bit arithmetic.
    std::string text;
    std::string line(250, 'x');
    for (int i = 0; i < 100000; ++i) text += line + '\n';
    set_text(text);
    set_point(50000, 0);
    EXPECT_EQ(buffer_position(FALSE, 1), TRUE);
    // Each line is 251 characters with its end, so 50,000 lines before point make 12,550,000 of
    // 25,100,000. The line index starts at 0 and the reported number at 1.
    EXPECT_EQ(message(), "Line 50001/100001 Col 0/250 Char 12550000/25100000 (50%) char = 0x78");
    EXPECT_EQ(current_line_number(), 50001);
}

// Two lines of 1.1 GB before point: counts past 32 bits. Only their lengths are read,
// so their blocks are never written and take no memory.
TEST_F(CharCommandTest, BufferPositionCountsBeyondThirtyTwoBits) {
    set_text("x\n");
    Line* header = current_buffer->header;
    for (int i = 0; i < 2; ++i) {
        // Each length fits a signed 32-bit integer, but two lines with their ends make
        // 2,252,800,002, above its maximum of 2,147,483,647.
        Line* l = allocate_line(1126400000);
        ASSERT_NE(l, nullptr);
        l->next = header->next;
        l->prev = header;
        header->next->prev = l;
        // This link is changed last, because the steps before it still need header->next to reach
        // the old first line.
        header->next = l;
    }
    set_point(2, 0);
    EXPECT_EQ(buffer_position(FALSE, 1), TRUE);
    // The x and its line end follow point, so the total is 2 higher. The percentage is cut down,
    // not rounded, to 99.
    EXPECT_EQ(message(), "Line 3/4 Col 0/1 Char 2252800002/2252800004 (99%) char = 0x78");
}

TEST_F(CharCommandTest, LineNumberAndSetColumn) {
    set_text("\tab\nx");
    EXPECT_EQ(current_line_number(), 1);
    set_point(2, 0);
    EXPECT_EQ(current_line_number(), 3);
    set_point(0, 0);
    // After the TAB the columns jump from 0 to 8, so column 3 cannot be hit exactly and point
    // stops behind the TAB. Column 9 lies after the a. The line ends at column 10, so 20 fails but
    // still leaves point at the line end.
    EXPECT_EQ(set_column(3), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 1));
    EXPECT_EQ(set_column(9), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 2));
    EXPECT_EQ(set_column(20), FALSE);
    EXPECT_EQ(point(), std::make_pair(0, 3));
}

}  // namespace
