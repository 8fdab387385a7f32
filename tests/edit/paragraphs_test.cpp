#include <gtest/gtest.h>

#include <string>

#include "core/command_loop.h"
#include "core/heap.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/window.h"
#include "edit/paragraphs.h"
#include "keys/key_codes.h"
#include "edit/edit_command_test.h"

namespace {

const std::string long_word(200, 'y');
const std::string long_word_dot = std::string(199, 'y') + ".";

struct FillCase {
    const char* name;
    int fill;
    std::string text;
    int line, offset;
    std::string expected;  // every line followed by '\n'
    int expected_line, expected_offset;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

const FillCase fill_cases[] = {
    {"words move up and a full line breaks", 20, "aaa bbb.\nccc  ddd eee fff\n\nnext", 0, 0,
     "aaa bbb.  ccc ddd\neee fff\n\nnext\n", 2, 0},
    {"from inside the paragraph", 20, "aaa bbb.\nccc  ddd eee fff\n\nnext", 1, 6,
     "aaa bbb.  ccc ddd\neee fff\n\nnext\n", 2, 0},
    {"a paragraph at the end adds no line", 72, "aaa\nbbb", 0, 0, "aaa bbb\n", 1, 0},
    {"the indentation stays", 8, "  aaa bbb\nccc", 1, 0, "  aaa\nbbb ccc\n", 2, 0},
    {"a TAB indentation counts eight", 12, "\taaa bbb", 0, 0, "\taaa\nbbb\n", 2, 0},
    {"blanks and line ends shrink to one space", 72, "ab   cd  \ne", 0, 0, "ab cd e\n", 1, 0},
    {"a sentence end gets two spaces", 72, "end. next", 0, 0, "end.  next\n", 1, 0},
    {"the second space stays at a break", 4, "ab. cd", 0, 0, "ab. \ncd\n", 2, 0},
    {"the next paragraph's line is left alone", 72, "aa\nbb\n  cc", 0, 0, "aa bb\n  cc\n", 1, 0},
    {"a negative fill column gives a line to every word", -1, "aa bb", 0, 0, "\naa\nbb\n", 3, 0},
    {"a first word that does not fit is not glued to the next", 10, "      abcde fg", 0, 0,
     "      \nabcde fg\n", 2, 0},
    {"a first word longer than the fill column stays whole", 3, "abcde fg", 0, 0, "\nabcde\nfg\n", 3, 0},
    {"a one-letter word starts the buffer", 72, "a   b  \nc", 0, 0, "a b c\n", 1, 0},
    {"a buffer of one letter", 72, "a", 0, 0, "a\n", 1, 0},
    {"a paragraph starts the buffer before lines without words", 72, "a\n,,,\nfoo", 2, 1, "a ,,, foo\n", 1, 0},
    {"a paragraph after a blank line is not taken for the first", 72, "a\n\n,,\nfoo", 3, 1, "a\n\n,,\nfoo\n", 4,
     0},
    {"a long word is kept whole", 72, "x " + long_word + " z", 0, 0, "x\n" + long_word + "\nz\n", 3, 0},
    {"a long word that fits", 1000, "x " + long_word + "\nz", 0, 0, "x " + long_word + " z\n", 1, 0},
    {"a long word ending a sentence", 72, "x " + long_word_dot + " z", 0, 0, "x\n" + long_word_dot + " \nz\n", 3,
     0},
};

class FillParagraph : public EditorTest, public ::testing::WithParamInterface<FillCase> {};

TEST_P(FillParagraph, RefillsToTheFillColumn) {
    const FillCase& c = GetParam();
    set_text(c.text);
    set_point(c.line, c.offset);
    fill_column = int16_t(c.fill);
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(point(), std::make_pair(c.expected_line, c.expected_offset));
}

INSTANTIATE_TEST_SUITE_P(Paragraphs, FillParagraph, ::testing::ValuesIn(fill_cases));

class ParagraphTest : public EditCommandTest {};

TEST_F(ParagraphTest, FillWithoutAFillColumnChangesNothing) {
    set_text("aaa\nbbb");
    fill_column = 0;
    EXPECT_EQ(execute_key(0x0251, FALSE, 1), FALSE);  // M-Q
    EXPECT_EQ(message(), "No fill column set");
    EXPECT_EQ(buffer_text(), "aaa\nbbb\n");
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
}

TEST_F(ParagraphTest, FillIsRefusedInView) {
    set_text("aaa\nbbb");
    expect_refused_in_view({fill_paragraph});
}

TEST_F(ParagraphTest, FillOfABufferWithoutWordsEndsAtOnce) {
    for (const char* text : {"", " ,\n  ."}) {
        set_text(text);
        EXPECT_EQ(fill_paragraph(FALSE, 1), FALSE);
        EXPECT_EQ(buffer_text(), std::string(text) + (*text ? "\n" : ""));
    }
}

TEST_F(ParagraphTest, FillThatFindsNoMemoryToJoinLinesKeepsEveryCharacter) {
    // The two lines become one of 26 characters, which needs a new record; no memory
    // at all: nothing is lost.
    set_text("aaaaaaaaaaaaaaa\nbbbbbbbbbb");
    pc().fail_allocations = 1;
    EXPECT_EQ(fill_paragraph(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[OUT OF MEMORY]");
    EXPECT_EQ(buffer_text(), "aaaaaaaaaaaaaaa\nbbbbbbbbbb\n");
}

TEST_F(ParagraphTest, FillOfOneLongLine) {
    // 200000 words on one line. Taking them a character at a time would move the rest
    // of the line twice per character, some hundreds of GB here, far past the test's
    // time limit; the result is checked here, not the time.
    std::string text;
    std::string expected;
    for (int i = 0; i < 200000; ++i) {
        text += "word ";
        // Fourteen words make 69 characters; a fifteenth would pass the fill column.
        expected += i % 14 == 13 || i == 199999 ? "word\n" : "word ";
    }
    set_text(text + "\n\nnext");
    fill_column = 72;
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_TRUE(buffer_text() == expected + "\nnext\n");
    EXPECT_EQ(point(), std::make_pair(14286, 0));
}

TEST_F(ParagraphTest, FillWithoutMemoryForItsNewLinesLeavesTheParagraphAsItWas) {
    // The fill's allocations fail one after the other, each leaving the paragraph as it
    // was: the new line before the next paragraph, the filled lines and the breaks
    // between them, four in all.
    const std::string text = "aaaa bbbb cccc dddd eeee\nffff gggg hhhh\n\nnext";
    fill_column = 20;
    int skip = 0;
    for (;; ++skip) {
        ASSERT_LT(skip, 10);
        set_text(text);
        set_point(1, 2);
        pc().skip_allocations = skip;
        pc().fail_allocations = 1;
        const int status = fill_paragraph(FALSE, 1);
        pc().skip_allocations = pc().fail_allocations = 0;
        if (status == TRUE) break;
        EXPECT_EQ(buffer_text(), text + "\n") << skip;
        EXPECT_EQ(message(), "[OUT OF MEMORY]");
        EXPECT_EQ(point(), std::make_pair(0, 0));
    }
    EXPECT_EQ(skip, 4);
    EXPECT_EQ(buffer_text(), "aaaa bbbb cccc dddd\neeee ffff gggg hhhh\n\nnext\n");
}

TEST_F(ParagraphTest, FillMovesAnotherWindowOutOfTheOldLines) {
    Window* other = heap_new<Window>();
    *other = *current_window;
    other->next = nullptr;
    current_window->next = other;
    ++current_buffer->window_count;
    set_text("x\n\naaa\nbbb ccc\n\nnext");
    other->top_line = line_at(3);
    other->point_line = line_at(3);
    other->point_offset = 2;
    other->mark_line = line_at(2);
    other->mark_offset = 1;
    set_point(3, 0);
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "x\n\naaa bbb ccc\n\nnext\n");
    // The old lines are gone; the other window now shows and points into the new one.
    EXPECT_EQ(other->top_line, line_at(2));
    EXPECT_EQ(other->point_line, line_at(2));
    EXPECT_LE(other->point_offset, line_at(2)->length);
    EXPECT_EQ(other->mark_line, line_at(2));
    EXPECT_LE(other->mark_offset, line_at(2)->length);
}

TEST_F(ParagraphTest, KillTwoParagraphsAsOneKillThatOneYankRestores) {
    const char* text = "aa\nbb\n\ncc\n\ndd";
    set_text(text);
    append_to_kill_buffer('k');
    last_command_flags = 0;
    EXPECT_EQ(kill_paragraph(TRUE, 2), TRUE);
    EXPECT_EQ(buffer_text(), "dd\n");
    EXPECT_EQ(kill_buffer_text(), "aa\nbb\n\ncc\n\n");
    EXPECT_EQ(current_window->mark_line, current_window->point_line);
    EXPECT_EQ(current_window->mark_offset, current_window->point_offset);
    EXPECT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), std::string(text) + "\n");
}

// As with the fill, a paragraph that starts the buffer with a one-letter word is taken
// from that word.
TEST_F(ParagraphTest, KillParagraphOfAOneLetterWordStartingTheBuffer) {
    struct Case {
        const char* text;
        const char* left;
        const char* killed;
    } cases[] = {
        {"a\nb", "", "a\nb\n"},
        {"a\nb\n\nc", "c\n", "a\nb\n\n"},
        {"a  b\n\nc", "c\n", "a  b\n\n"},
    };
    for (const Case& c : cases) {
        set_text(c.text);
        last_command_flags = 0;
        EXPECT_EQ(kill_paragraph(FALSE, 1), TRUE) << c.text;
        EXPECT_EQ(buffer_text(), c.left) << c.text;
        EXPECT_EQ(kill_buffer_text(), c.killed) << c.text;
    }
}

TEST_F(ParagraphTest, KillParagraphAfterAKillAppends) {
    set_text("aa\n\nbb");
    append_to_kill_buffer('k');
    last_command_flags = KILL_FLAG;
    EXPECT_EQ(execute_key(0x0357, FALSE, 1), TRUE);  // M-^W
    EXPECT_EQ(kill_buffer_text(), "kaa\n\n");
    EXPECT_EQ(buffer_text(), "bb\n");
}

TEST_F(ParagraphTest, KillParagraphCountsBelowOneChangeNothing) {
    set_text("aa\n\nbb");
    append_to_kill_buffer('k');
    last_command_flags = 0;
    EXPECT_EQ(kill_paragraph(TRUE, -1), FALSE);
    EXPECT_EQ(kill_paragraph(TRUE, 0), TRUE);
    EXPECT_EQ(buffer_text(), "aa\n\nbb\n");
    EXPECT_EQ(kill_buffer_text(), "k");
    current_buffer->modes |= MODE_VIEW;
    EXPECT_EQ(kill_paragraph(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(buffer_text(), "aa\n\nbb\n");
    EXPECT_EQ(kill_buffer_text(), "k");
}

struct CountCase {
    const char* name;
    std::string text;
    int point_line, point_offset, mark_line, mark_offset;
    const char* message;
};

void PrintTo(const CountCase& c, std::ostream* os) { *os << c.name; }

const CountCase count_cases[] = {
    {"two lines", "one two\nthree", 1, 5, 0, 0, "Words 3 Chars 13 Lines 2 Avg chars/word 4.33"},
    {"an empty region", "one", 0, 1, 0, 1, "Words 0 Chars 0 Lines 1 Avg chars/word 0.00"},
    {"only ASCII letters and digits make words", "a\xE9_b 7", 0, 0, 0, 6, "Words 3 Chars 6 Lines 1 Avg chars/word 2.00"},
    {"a region ending in a line end", "ab\ncd", 1, 0, 0, 0, "Words 1 Chars 3 Lines 2 Avg chars/word 3.00"},
    {"the largest average of hundredths", std::string(327, 'x'), 0, 327, 0, 0,
     "Words 1 Chars 327 Lines 1 Avg chars/word 327.00"},
    {"a larger average", std::string(400, 'x') + " y", 0, 402, 0, 0, "Words 2 Chars 402 Lines 1 Avg chars/word 201.00"},
    {"an average past the hundredths", std::string(401, 'x'), 0, 401, 0, 0,
     "Words 1 Chars 401 Lines 1 Avg chars/word 401.00"},
    {"an average past the hundredths with a fraction", std::string(997, 'x') + " y z", 0, 1001, 0, 0,
     "Words 3 Chars 1001 Lines 1 Avg chars/word 333.66"},
};

class CountWords : public ParagraphTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountWords, ReportsTheRegion) {
    const CountCase& c = GetParam();
    set_text(c.text);
    set_point(c.point_line, c.point_offset);
    set_mark(c.mark_line, c.mark_offset);
    EXPECT_EQ(execute_key(0x0343, FALSE, 1), TRUE);  // M-^C
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(buffer_text(), c.text + "\n");
}

INSTANTIATE_TEST_SUITE_P(Paragraphs, CountWords, ::testing::ValuesIn(count_cases));

TEST_F(ParagraphTest, CountWordsWithoutAMark) {
    set_text("one");
    EXPECT_EQ(count_words(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "No mark set in this window");
}

}  // namespace

namespace {

// The line after the paragraph has a record far larger than its text (most of a long
// line was deleted): the fill's split before it may move it to a smaller record, and
// the fill must go on from wherever that line now is.
TEST_F(ParagraphTest, FillBeforeALineWithAMostlyEmptyRecord) {
    set_text("aaaa bbbb\ncccc\n" + std::string(300000, 'x') + "\nnext");
    current_window->point_line = current_buffer->header->next->next->next;
    current_window->point_offset = 0;
    ASSERT_EQ(delete_chars(300000, FALSE), TRUE);
    current_window->point_line = current_buffer->header->next;
    current_window->point_offset = 0;
    fill_column = 72;
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "aaaa bbbb cccc\n\nnext\n");
}

}  // namespace
