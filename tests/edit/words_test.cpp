/*
 * Runs the commands that move by words, change their case, delete them into the kill buffer and
 * wrap a line, and compares the results. A table row gives text, point, command and count;
 * afterwards the status, text and point are checked and, where the row asks for it, the kill
 * buffer. The other tests cover behaviour that hangs on editor state: the changed flag, view mode,
 * kills that join up and the wrap set off by a typed space. Where one command must know about the
 * one before it, the test sends keys through execute_key instead of calling the function.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/command_loop.h"
#include "core/line.h"
#include "core/modes.h"
#include "edit/words.h"
#include "keys/key_codes.h"
#include "edit/edit_command_test.h"

namespace {

// Filled by position from the rows. Offsets count bytes, so a non-ASCII byte such as \xE9 is one
// step.
struct WordCase {
    const char* name;
    const char* text;
    int line, offset;
    CommandFunction command;
    // A negative count turns next_word and previous_word into each other; case_word_upper and
    // delete_next_word refuse it with FALSE and leave the point alone.
    int n;
    int status;
    const char* expected;  // every line followed by '\n'
    // Checked after a failure too, since a failing command may still move: next_word after the
    // last word returns FALSE with the point past the last line.
    int expected_line, expected_offset;
    const char* killed;  // null: not looked at
};

// Gives gtest the row's name to print when a case fails.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.name; }

// next_word passes the rest of the word and then what is not a word: from 0 in "foo, bar" it stops
// at 5. delete_next_word takes blanks and line ends after the word but stops at a comma, so "abc,
// de" from offset 1 loses just "bc"; count 0 leaves the blanks after the word as well. wrap_word
// puts the line break in place of one blank, so "a b  cd" keeps the other one in "a b ".
const WordCase word_cases[] = {
    {"next word over punctuation", "foo, bar", 0, 0, next_word, 1, TRUE, "foo, bar\n", 0, 5, nullptr},
    {"next word from between words", "foo, bar baz", 0, 3, next_word, 2, TRUE, "foo, bar baz\n", 0, 9, nullptr},
    {"next word over a line end", "ab\ncd", 0, 1, next_word, 1, TRUE, "ab\ncd\n", 1, 0, nullptr},
    {"next word after the last one", "foo bar", 0, 4, next_word, 1, FALSE, "foo bar\n", 1, 0, nullptr},
    {"next word backwards", "x foo, bar", 0, 7, next_word, -1, TRUE, "x foo, bar\n", 0, 2, nullptr},
    {"previous word", "x foo, bar", 0, 7, previous_word, 1, TRUE, "x foo, bar\n", 0, 2, nullptr},
    {"previous word at the buffer's first word", "foo, bar", 0, 5, previous_word, 1, FALSE, "foo, bar\n", 0, 0,
     nullptr},
    {"previous word from inside a word", "x foobar", 0, 5, previous_word, 1, TRUE, "x foobar\n", 0, 2, nullptr},
    {"previous word twice", "aa bb cc", 0, 8, previous_word, 2, TRUE, "aa bb cc\n", 0, 3, nullptr},
    {"previous word over a line end", "x ab\ncd", 1, 0, previous_word, 1, TRUE, "x ab\ncd\n", 0, 2, nullptr},
    {"previous word at the buffer's start", "ab", 0, 0, previous_word, 1, FALSE, "ab\n", 0, 0, nullptr},
    {"previous word forwards", "foo, bar", 0, 0, previous_word, -1, TRUE, "foo, bar\n", 0, 5, nullptr},
    {"upper one word", "ab cd", 0, 0, case_word_upper, 1, TRUE, "AB cd\n", 0, 2, nullptr},
    {"upper from inside a word", "abcd", 0, 2, case_word_upper, 1, TRUE, "abCD\n", 0, 4, nullptr},
    {"lower two words over a line end", "AB\n, CD", 0, 0, case_word_lower, 2, TRUE, "ab\n, cd\n", 1, 4, nullptr},
    {"upper with no word left", "ab ", 0, 2, case_word_upper, 1, FALSE, "ab \n", 1, 0, nullptr},
    {"upper a negative count", "ab", 0, 0, case_word_upper, -1, FALSE, "ab\n", 0, 0, nullptr},
    {"capitalize two words", "hELLO wORLD", 0, 0, case_word_capitalize, 2, TRUE, "Hello World\n", 0, 11, nullptr},
    {"capitalize after a digit", "3RD", 0, 0, case_word_capitalize, 1, TRUE, "3rd\n", 0, 3, nullptr},
    {"capitalize stops at non-ASCII", "\xE9t\xE9 aB", 0, 0, case_word_capitalize, 2, TRUE, "\xE9T\xE9 Ab\n", 0, 6,
     nullptr},
    {"delete next word with the blanks after it", "foo  bar\n  baz", 0, 3, delete_next_word, 1, TRUE, "foobaz\n", 0,
     3, "  bar\n  "},
    {"delete next word, count zero", "foo  bar\n  baz", 0, 3, delete_next_word, 0, TRUE, "foo\n  baz\n", 0, 3,
     "  bar"},
    {"delete next two words", "a b c d", 0, 0, delete_next_word, 2, TRUE, "c d\n", 0, 0, "a b "},
    {"delete next word from inside it", "abc, de", 0, 1, delete_next_word, 1, TRUE, "a, de\n", 0, 1, "bc"},
    {"delete next word at the buffer's end", "foo", 0, 3, delete_next_word, 1, FALSE, "foo\n", 1, 0, ""},
    {"delete the buffer's last word", "foo bar", 0, 3, delete_next_word, 1, TRUE, "foo\n", 0, 3, nullptr},
    {"delete next word, negative count", "foo", 0, 0, delete_next_word, -1, FALSE, "foo\n", 0, 0, "k"},
    {"delete previous word", "ab cd ", 0, 6, delete_previous_word, 1, TRUE, "ab \n", 0, 3, "cd "},
    {"delete previous word at the buffer's start", "ab cd", 0, 2, delete_previous_word, 1, TRUE, " cd\n", 0, 0,
     "ab"},
    {"delete previous word over a line end", "ab\n  cd", 1, 2, delete_previous_word, 1, TRUE, "cd\n", 0, 0,
     "ab\n  "},
    {"delete previous two words", "aa bb, cc", 0, 9, delete_previous_word, 2, TRUE, "aa \n", 0, 3, "bb, cc"},
    {"delete previous word without a word before", " ,ab", 0, 2, delete_previous_word, 1, FALSE, " ,ab\n", 0, 0,
     ""},
    {"delete previous word, count zero", "ab cd ", 0, 6, delete_previous_word, 0, FALSE, "ab cd \n", 0, 6, "k"},
    {"wrap at the last blank", "hello world", 0, 11, wrap_word, 1, TRUE, "hello\nworld\n", 1, 5, nullptr},
    {"wrap inside the moved word", "hello world", 0, 8, wrap_word, 1, TRUE, "hello\nworld\n", 1, 2, nullptr},
    {"wrap keeps earlier blanks", "a b  cd", 0, 7, wrap_word, 1, TRUE, "a b \ncd\n", 1, 2, nullptr},
    {"wrap at a TAB", "ab\tcd", 0, 5, wrap_word, 1, TRUE, "ab\ncd\n", 1, 2, nullptr},
    {"wrap without a blank breaks at the line end", "helloworld", 0, 6, wrap_word, 1, TRUE, "helloworld\n\n", 1,
     0, nullptr},
    {"wrap at a blank at the line start", " abc", 0, 1, wrap_word, 1, TRUE, "\nabc\n", 1, 0, nullptr},
    {"wrap at the buffer's start", "abc", 0, 0, wrap_word, 1, FALSE, "abc\n", 0, 0, nullptr},
};

// EditCommandTest already has the gtest Test base, so the row comes in through WithParamInterface.
class WordCommands : public EditCommandTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(WordCommands, ChangeTheTextAsExpected) {
    const WordCase& c = GetParam();
    set_text(c.text);
    set_point(c.line, c.offset);
    // A known 'k' shows whether the command touched the kill buffer: rows that expect "k" demand
    // that it refused before clearing it.
    append_to_kill_buffer('k');
    // Without this a delete could count as following another kill and add its text behind the 'k'
    // instead of starting afresh.
    last_command_flags = 0;
    // TRUE marks the count as given, so 0 and negative values reach the command as real arguments.
    EXPECT_EQ(c.command(TRUE, c.n), c.status);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(point(), std::make_pair(c.expected_line, c.expected_offset));
    if (c.killed) {
        EXPECT_EQ(kill_buffer_text(), c.killed);
    }
}

// No name function is passed, so the tests are numbered from 0 and the row's name shows up through
// PrintTo.
INSTANTIATE_TEST_SUITE_P(Words, WordCommands, ::testing::ValuesIn(word_cases));

class WordTest : public EditCommandTest {};

TEST_F(WordTest, CaseChangesMarkTheBufferChangedOnlyWhenALetterChanged) {
    set_text("ABC abc");
    // "ABC" is upper case already, so this call moves past it without changing a letter and the
    // flag must stay clear. The second call reaches "abc" and sets it.
    EXPECT_EQ(case_word_upper(FALSE, 1), TRUE);
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
    EXPECT_EQ(case_word_upper(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "ABC ABC\n");
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
}

TEST_F(WordTest, ViewModeRefusesTheChangingWordCommands) {
    set_text("ab cd");
    set_point(0, 3);
    expect_refused_in_view(
        {case_word_upper, case_word_lower, case_word_capitalize, delete_next_word, delete_previous_word});
    // Motion still works, and wrap-word fails where it would change the text.
    set_point(0, 0);
    EXPECT_EQ(next_word(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 3));
    // From the line end wrap_word would turn the blank at offset 2 into a line break, so an
    // unchanged text shows that view mode held it back.
    set_point(0, 5);
    EXPECT_EQ(wrap_word(FALSE, 1), FALSE);
    EXPECT_EQ(buffer_text(), "ab cd\n");
}

TEST_F(WordTest, WordKillsInARowFormOneKill) {
    set_text("one two three");
    EXPECT_EQ(execute_key(0x0244, FALSE, 1), TRUE);  // M-D
    EXPECT_EQ(execute_key(0x0244, FALSE, 1), TRUE);
    EXPECT_EQ(kill_buffer_text(), "one two ");
    // The text is now "three" and the point goes to its end. set_point is not a command, so the
    // row of kills goes on, and the backward kill is put behind "one two ", which keeps the
    // reading order.
    set_point(0, 5);
    EXPECT_EQ(execute_key(0x0348, FALSE, 1), TRUE);  // M-^H
    EXPECT_EQ(buffer_text(), "\n");
    EXPECT_EQ(kill_buffer_text(), "one two three");
    // No word is left, so the motion fails, but it still ends the row: the next kill holds "ab"
    // alone.
    EXPECT_EQ(execute_key(0x0246, FALSE, 1), FALSE);  // M-F ends the chain
    set_text("ab cd");
    set_point(0, 2);
    EXPECT_EQ(execute_key(0x027F, FALSE, 1), TRUE);  // M-DEL
    EXPECT_EQ(kill_buffer_text(), "ab");
}

TEST_F(WordTest, ASpaceTypedPastTheFillColumnWrapsTheWord) {
    set_text("hello world");
    set_point(0, 11);
    current_buffer->modes |= MODE_WRAP;
    // The point at column 11 is past 8, so the space first sends "world" to a new line and is then
    // inserted after it, which leaves the point at offset 6.
    fill_column = 8;
    EXPECT_EQ(execute_key(' ', FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "hello\nworld \n");
    EXPECT_EQ(point(), std::make_pair(1, 6));
}

}  // namespace
