/*
 * Feeds scripted keys to the yes/no question, the reply editor and the command name reader, then
 * checks what they return and what the message line and cursor show. Keys are queued with
 * pc().type() and taken by the call under test; when the queue runs dry the read throws
 * host::KeyQueueEmpty, which the tests use to look at a prompt that is still open. The name reader
 * is run mostly on a table built here, whose functions return their own index, so that a result
 * tells which entry was chosen. Screen width, display_input and the key macro are shared globals
 * that some tests change before the call.
 */
#include "keys/prompts.h"

#include <array>
#include <string>
#include <utility>

#include "core/command_loop.h"
#include "keys/command_table.h"
#include "keys/default_tables.h"
#include "keys/key_macro.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "support/editor_fixture.h"

namespace {

using namespace std::string_literals;

class PromptTest : public EditorTest {
protected:
    // What the message line shows after the prompt.
    std::string shown_after(size_t prompt_length) const {
        // message() gives the row without its trailing blanks, so a prompt that ends in a space
        // comes back one character short when nothing follows it. The length test covers that:
        // substr with a start past the end of the row would throw.
        std::string row = message();
        return row.size() > prompt_length ? row.substr(prompt_length) : "";
    }
};

// --- yes/no ---

TEST_F(PromptTest, YesNoTakesOnlyItsAnswers) {
    // Keys that are no answer are passed over, so "xqy" gives TRUE from its last key. The extended
    // keys need the s suffix, because a plain literal would end at the leading zero byte. In
    // "\0Yn" the pair of zero and Y is skipped as one key and the n answers FALSE.
    struct Case {
        std::string keys;
        int result;
    } cases[] = {
        {"y", TRUE}, {"Y", TRUE}, {"n", FALSE}, {"N", FALSE}, {"\x07", ABORTED},
        {"xqy", TRUE},
        // An extended key is one key and no answer, though its scan code is a Y.
        {"\0Yn"s, FALSE}, {"\0yN"s, FALSE}, {"\0nY"s, TRUE},
    };
    for (const Case& c : cases) {
        pc().type(c.keys);
        EXPECT_EQ(ask_yes_no("Discard changes"), c.result);
        // An empty queue shows that the answer was the last key of the case, and it keeps
        // leftovers from answering the next one.
        EXPECT_TRUE(pc().keys.empty());
    }
}

TEST_F(PromptTest, YesNoAsksAgainAndLeavesTheQuestionStanding) {
    pc().type("x");
    // The x is consumed without an answer and the next read finds no key, so the exception leaves
    // the question as it stands on the screen.
    EXPECT_THROW(ask_yes_no("Leave anyway"), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "Leave anyway [y/n]?");
    pc().type("y");
    EXPECT_EQ(ask_yes_no("Leave anyway"), TRUE);
    EXPECT_EQ(message(), "Leave anyway [y/n]?");
}

TEST_F(PromptTest, YesNoAbortsSilently) {
    // The count is taken first because only the difference matters. Unlike the reply editor's
    // abort, this one adds no beep and leaves the question in place of "[Aborted]".
    int beeps = pc().beeps;
    pc().type("\x07");
    EXPECT_EQ(ask_yes_no("Discard changes"), ABORTED);
    EXPECT_EQ(pc().beeps, beeps);
    EXPECT_EQ(message(), "Discard changes [y/n]?");
}

TEST_F(PromptTest, YesNoKeepsAtMost119CharactersOfTheQuestion) {
    std::string question(130, 'q');
    pc().type("y");
    // With 80 columns a message may fill 79, since the last column is left free. The 130
    // characters are therefore cut twice: once when the text is built, once when it is shown.
    terminal.columns = 80;
    EXPECT_EQ(ask_yes_no(question.c_str()), TRUE);
    EXPECT_EQ(message(), std::string(79, 'q'));  // the screen cuts, the text is 119 + 8
}

TEST_F(PromptTest, YesNoReadsTheKeyboardMacroToo) {
    // The macro is written straight into its buffer, with the end pointer one past its single key.
    // No host key is typed, so an answer taken from anywhere but the macro would end in
    // host::KeyQueueEmpty.
    key_macro[0] = 'n';
    key_macro_end = key_macro + 1;
    ASSERT_EQ(execute_macro(TRUE, 1), TRUE);
    EXPECT_EQ(ask_yes_no("Discard changes"), FALSE);
}

// --- the reply editor ---

struct ReplyCase {
    const char* what;
    std::string keys;
    KeyCode terminator;
    int size;
    int status;
    std::string reply;
};

TEST_F(PromptTest, ReplyEditorStoresWhatTheKeysSay) {
    // The low bytes are J and [, the letters whose control characters are newline and escape.
    // Return and the newline key both end a reply whose terminator is NL, but with ESC as the
    // terminator Return is stored as a newline.
    const KeyCode NL = 0x014A, ESC = 0x015B;
    const ReplyCase cases[] = {
        {"plain", "abc\r", NL, 128, TRUE, "abc"},
        {"empty", "\r", NL, 128, FALSE, ""},
        {"newline key ends too", "ab\n", NL, 128, TRUE, "ab"},
        {"size cut", "abcdefghijklmnopqrst\r", NL, 16, TRUE, "abcdefghijklmno"},
        {"backspace", "abc\b\x7f" "d\r", NL, 128, TRUE, "ad"},
        {"backspace on empty", "\b\ba\r", NL, 128, TRUE, "a"},
        {"erase all", "abc\x15xy\r", NL, 128, TRUE, "xy"},
        {"quoted abort", "\x11\x07\r", NL, 128, TRUE, "\x07"},
        {"quoted terminator", "\x11\r\r", NL, 128, TRUE, "\n"},
        {"quoted quote", "\x11\x11\r", NL, 128, TRUE, "\x11"},
        {"quoted backspace", "a\x11\b\r", NL, 128, TRUE, "a\b"},
        {"quoted erase", "a\x11\x15\r", NL, 128, TRUE, "a\x15"},
        {"meta ends, Return is a newline", "a\rb\x1b", ESC, 128, TRUE, "a\nb"},
        {"quoted meta", "\x11\x1b\x1b", ESC, 128, TRUE, "\x1b"},
        {"extended key gives its scan code", "\0;\r"s, NL, 128, TRUE, ";"},
        {"control character", "\x01\r", NL, 128, TRUE, "\x01"},
        {"size 1 keeps nothing", "abc\r", NL, 1, FALSE, ""},
    };
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The old content must be overwritten even by an empty reply: without a closing zero
        // stored, the cases that expect "" would read back "garbage".
        char buffer[128] = "garbage";
        pc().type(c.keys);
        EXPECT_EQ(read_reply_string("Reply: ", buffer, c.size, c.terminator), c.status);
        EXPECT_EQ(std::string(buffer), c.reply);
        // This also proves that a quoted key does not end the reply. In "\x11\r\r" the first
        // Return is stored and the second one ends; stopping at the first would leave a key
        // behind.
        EXPECT_TRUE(pc().keys.empty());
        EXPECT_EQ(message(), "");  // the terminator clears the message line
    }
}

TEST_F(PromptTest, ReplyEditorAborts) {
    // An abort has to stop a key macro that is being recorded as well as the reply, so recording
    // is switched on to make that change visible.
    key_macro_state = MACRO_RECORDING;
    int beeps = pc().beeps;
    char buffer[16];
    // The literal is split because a hex escape takes every hex digit that follows: "\x07c" would
    // be one character. The c is typed after the abort and must still be in the queue afterwards.
    pc().type("ab\x07" "c");
    EXPECT_EQ(reply_line("Name: ", buffer, 16), ABORTED);
    EXPECT_EQ(message(), "[Aborted]");
    EXPECT_EQ(pc().beeps, beeps + 1);
    EXPECT_EQ(key_macro_state, MACRO_STOPPED);
    EXPECT_EQ(pc().keys.size(), 1u);
}

// Echo and erase: what is shown after the prompt and where the cursor is, checked
// before the reply ends (the dry key queue stops the editor mid-reply).
struct EchoCase {
    const char* what;
    std::string keys;
    std::string shown;
};

// A character takes as many columns as its shown form: one for a letter, two for ^A, four for
// <NL>. Backspace and erase-all must go back by that width, not by one column for each character.
TEST_F(PromptTest, ReplyEditorEchoesAndErasesByColumns) {
    const EchoCase cases[] = {
        {"plain", "ab", "ab"},
        {"control as caret form", "a\x01", "a^A"},
        {"newline shown as NL", "a\r", "a<NL>"},
        {"high character", "\xe4", "\xe4"},
        {"one column taken back", "ab\xe4\b", "ab"},
        {"two columns taken back", "ab\x01\b", "ab"},
        {"four columns taken back", "ab\r\b", "ab"},
        {"erase all: 1 + 2 + 4 columns", "a\x01\r\x15", ""},
        {"erase all then more", "a\x01\r\x15z", "z"},
        {"quoted abort shown", "\x11\x07", "^G"},
        {"size cut", "abcdefghijklmnopqrst", "abcdefghijklmno"},
    };
    const std::string prompt = "Use buffer<META>: ";
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.what);
        char buffer[16];
        pc().type(c.keys);
        // The terminator is the ESC code so that \r counts as text. No case types an unquoted
        // escape, hence each reply is still open when the keys run out and its echo can be
        // examined.
        EXPECT_THROW(read_reply_string(prompt.c_str(), buffer, 16, 0x015B), host::KeyQueueEmpty);
        EXPECT_EQ(shown_after(prompt.size()), c.shown);
        // Each byte of the expected text fills one column, \xe4 included, so the string's length
        // serves as the column count.
        int shown_columns = int(c.shown.size());
        EXPECT_EQ(physical_col, int(prompt.size()) + shown_columns);
        EXPECT_EQ(pc().cursor_column, int(prompt.size()) + shown_columns);
    }
}

// On a narrow screen the echo stops before the last column of the message line, as
// messages do; what lies beyond is kept in the reply and taken back unseen.
TEST_F(PromptTest, ReplyEchoStopsBeforeTheLastColumn) {
    // With 20 columns and a prompt of 6, the echo has 13 columns before the last one. Of 17
    // letters 13 are shown; three backspaces leave 14, so nothing changes on the screen, while
    // five leave 12 and uncover one column. A form that crosses the limit is cut inside: twelve
    // letters and ^A show only the caret.
    const EchoCase cases[] = {
        {"cut at the limit", "abcdefghijklmnopq", "abcdefghijklm"},
        {"taken back beyond the limit", "abcdefghijklmnopq\b\b\b", "abcdefghijklm"},
        {"taken back into sight", "abcdefghijklmnopq\b\b\b\b\b", "abcdefghijkl"},
        {"control form cut in half", "abcdefghijkl\x01", "abcdefghijkl^"},
        {"half a control form taken back", "abcdefghijkl\x01\b", "abcdefghijkl"},
        {"newline form cut", "abcdefghij\r", "abcdefghij<NL"},
        {"cut newline form taken back", "abcdefghij\r\b", "abcdefghij"},
        {"erase all", "abcdefghijklmnopq\x15", ""},
    };
    terminal.columns = 20;
    const std::string prompt = "File: ";
    for (const EchoCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The exception left the previous case's echo on the row. Clearing it keeps old characters
        // from being taken for the output of this case.
        erase_message_line();
        char buffer[64];
        pc().type(c.keys);
        EXPECT_THROW(read_reply_string(prompt.c_str(), buffer, 64, 0x015B), host::KeyQueueEmpty);
        std::string row = pc().row_text(terminal.last_row);
        // The host row is still 80 cells wide although the terminal is set to 20. Column 19 and
        // all beyond it must be blank, which catches an echo that runs over the limit.
        EXPECT_EQ(row.substr(19), std::string(80 - 19, ' '));
        EXPECT_EQ(shown_after(prompt.size()), c.shown);
        int column = int(prompt.size() + c.shown.size());
        EXPECT_EQ(physical_col, column);
        EXPECT_EQ(pc().cursor_column, column);
    }
    pc().type("abcdefghijklmnopq\b\r");
    char buffer[64];
    EXPECT_EQ(read_reply_string(prompt.c_str(), buffer, 64, 0x014A), TRUE);
    EXPECT_EQ(std::string(buffer), "abcdefghijklmnop");  // kept, though not all shown
}

TEST_F(PromptTest, ReplyEditorShowsNothingWhileInputIsNotDisplayed) {
    // Only the echo is suppressed; the prompt still appears. The cursor must stay at column 6,
    // right behind "Name: ", even for the backspace, which would otherwise go back two columns for
    // a ^A that was not drawn.
    display_input = false;
    char buffer[16];
    pc().type("ab\x01\b");
    EXPECT_THROW(read_reply_string("Name: ", buffer, 16, 0x014A), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "Name:");
    EXPECT_EQ(physical_col, 6);
    EXPECT_EQ(pc().cursor_column, 6);
    // A new call begins with an empty reply: the a and b typed before the exception are not part
    // of the result.
    pc().type("c\r");
    EXPECT_EQ(read_reply_string("Name: ", buffer, 16, 0x014A), TRUE);
    EXPECT_EQ(std::string(buffer), "c");
}

TEST_F(PromptTest, ReplyLineEndsOnReturnAndReplyLineUntilOnItsKey) {
    char buffer[32];
    pc().type("x\r");
    EXPECT_EQ(reply_line("Text: ", buffer, 32), TRUE);
    EXPECT_EQ(std::string(buffer), "x");
    // The same Return that ended the first reply is stored as a newline here, because this call
    // ends on meta_key instead.
    pc().type("x\ry\x1b");
    EXPECT_EQ(reply_line_until("Text<META>: ", buffer, 32, meta_key), TRUE);
    EXPECT_EQ(std::string(buffer), "x\ny");
}

TEST_F(PromptTest, PromptIsAMessageFormat) {
    char buffer[8];
    pc().type("a");
    // The prompt goes through message formatting, so a literal percent sign must be written twice.
    // Text that comes from the user therefore needs copy_doubling_percent first.
    EXPECT_THROW(reply_line("100%% sure: ", buffer, 8), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "100% sure: a");
}

TEST_F(PromptTest, UserTextInAPromptShowsItsPercentSigns) {
    char text[16];
    // The size limits the doubled text and its closing zero. With size 5, "abc%%" would need 6
    // bytes, so the whole pair is dropped; a single % at the end would begin a format with
    // whatever follows it.
    EXPECT_STREQ(copy_doubling_percent(text, "50% of %d", 16), "50%% of %%d");
    EXPECT_STREQ(copy_doubling_percent(text, "abc%", 5), "abc");  // no half pair at the end
    EXPECT_STREQ(copy_doubling_percent(text, "abcdefghijklmnopq", 16), "abcdefghijklmno");
    char question[64] = "Discard ";
    // The copy goes behind the 8 characters of "Discard ", and 56 is what remains of the 64 bytes.
    // Without the doubling, %s would make the question's formatting look for an argument that is
    // not there.
    copy_doubling_percent(question + 8, "100%s", 56);
    pc().type("y");
    EXPECT_EQ(ask_yes_no(question), TRUE);
    EXPECT_EQ(message(), "Discard 100%s [y/n]?");
}

// --- command names ---

template <int I>
int numbered_command(int, int) { return I; }

// Expands the index pack into one entry for each name, paired with its own instance of
// numbered_command. The extra element with an empty name marks the end of the table, which is why
// the array is one longer than the command count.
template <size_t... I>
std::array<CommandEntry, FULL_COMMAND_COUNT + 1> make_full_table(std::index_sequence<I...>) {
    return {{{full_command_names[I], numbered_command<int(I)>}..., {"", nullptr}}};
}

// The complete table, each command answering with its index when called.
const auto full_table = make_full_table(std::make_index_sequence<FULL_COMMAND_COUNT>{});

// One run of the name reader. The number of unread keys tells a reader that returned on a space
// from one that waited for Return.
struct NameCase {
    const char* what;
    std::string keys;
    int index;  // -1: no command
    std::string shown;
    size_t keys_left;
};

// Space completes as far as the matching entries agree and returns at once if there is a single
// candidate; Return accepts an exact name only. Thus "q " grows to "qu" and Return finds no
// command of that name, while "ab " returns abort-command and leaves "rest" unread.
TEST_F(PromptTest, CommandNameCompletesOverNeighbouringEntries) {
    const NameCase cases[] = {
        {"common part of several", "q \r", -1, "qu", 0},
        {"then typed on", "q ick-exit\r", 130, "quick-exit", 0},
        {"one candidate returns at once", "ab rest", 0, "abort-command", 4},
        {"the run ends at the first other entry", "execute-macro-1 ", 45, "execute-macro-1", 0},
        {"a name that is also a prefix", "execute-macro \r", 44, "execute-macro", 0},
        {"nothing to add", "ex \r", -1, "ex", 0},
        {"no such start beeps", "zz \r", -1, "zz", 0},
        {"exact and case-sensitive", "Run\r", -1, "Run", 0},
        {"shared function by its second name", "run\r", 138, "run", 0},
        {"tab is ignored", "ab\tort-command\r", 0, "abort-command", 0},
        {"backspace", "abx\b ", 0, "abort-command", 0},
        {"erase all", "zzz\x15nop\r", 121, "nop", 0},
        {"several steps", "del o ", 29, "delete-other-windows", 0},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The reader echoes behind whatever the message line already holds, so the test supplies a
        // two-column prompt, and columns are counted from there.
        message_write(": ");
        pc().type(c.keys);
        CommandFunction f = read_command_name_in(full_table.data());
        EXPECT_EQ(f ? f(0, 0) : -1, c.index);
        EXPECT_EQ(shown_after(2), c.shown);
        EXPECT_EQ(physical_col, 2 + int(c.shown.size()));
        EXPECT_EQ(pc().keys.size(), c.keys_left);
        // Keys left over on purpose would otherwise be read as the start of the next case.
        pc().keys.clear();
    }
}

TEST_F(PromptTest, CommandNameEchoStopsBeforeTheLastColumn) {
    terminal.columns = 20;
    message_write(": ");
    // Of the 25 letters, 17 fit behind the two-column prompt before column 19. The ten backspaces
    // of the second round leave 15 letters, all visible again, with the cursor at 2 + 15 = 17.
    pc().type("abcdefghijklmnopqrstuvwxy");
    EXPECT_THROW(read_command_name_in(full_table.data()), host::KeyQueueEmpty);
    EXPECT_EQ(pc().row_text(terminal.last_row), ": abcdefghijklmnopq" + std::string(61, ' '));
    EXPECT_EQ(physical_col, 19);

    message_write(": ");
    pc().type("abcdefghijklmnopqrstuvwxy\b\b\b\b\b\b\b\b\b\b");
    EXPECT_THROW(read_command_name_in(full_table.data()), host::KeyQueueEmpty);
    EXPECT_EQ(message(), ": abcdefghijklmno");
    EXPECT_EQ(physical_col, 17);

    message_write(": ");
    pc().type("rev ");
    CommandFunction f = read_command_name_in(full_table.data());
    EXPECT_EQ(f ? f(0, 0) : -1, 137);  // reverse-incremental-search, completed unseen
    EXPECT_EQ(message(), ": reverse-increment");
    EXPECT_EQ(physical_col, 19);
    EXPECT_EQ(pc().cursor_column, 19);
}

TEST_F(PromptTest, CommandNameBeepsOnlyWhenNothingBegins) {
    int beeps = pc().beeps;
    // The first space finds names that begin with "ex" but can add nothing, which is silent. The
    // second one asks for "exzz", which begins no name, and gives the single beep; the failing
    // Return adds none.
    pc().type("ex zz \r");
    EXPECT_EQ(read_command_name_in(full_table.data()), nullptr);
    EXPECT_EQ(pc().beeps, beeps + 1);
}

TEST_F(PromptTest, CommandNameIsCutAt127Characters) {
    const std::string longest(127, 'x');
    // The only entry is exactly 127 characters long. The 130 typed characters match it only if the
    // three in excess are dropped, so a limit one higher or lower would find nothing.
    const CommandEntry table[] = {{longest.c_str(), numbered_command<7>}, {"", nullptr}};
    message_write(": ");
    pc().type(std::string(130, 'x') + "\r");
    CommandFunction f = read_command_name_in(table);
    EXPECT_EQ(f ? f(0, 0) : -1, 7);
    EXPECT_EQ(physical_col, 79);  // the echo stopped before the last column
}

TEST_F(PromptTest, CommandNameEchoesEvenWhileInputIsNotDisplayed) {
    // Unlike replies, command names are echoed whatever display_input says.
    display_input = false;
    message_write(": ");
    pc().type("nop\r");
    EXPECT_EQ(read_command_name(), nop);
    EXPECT_EQ(message(), ": nop");
}

TEST_F(PromptTest, CommandNameAborts) {
    pc().type("ab\x07");
    // An abort returns null just as an unknown name does, so a caller cannot tell the two apart by
    // the result; only the message differs.
    EXPECT_EQ(read_command_name(), nullptr);
    EXPECT_EQ(message(), "[Aborted]");
}

TEST_F(PromptTest, CommandNameUsesTheCommandTable) {
    // The space completes and returns without a Return key, so nothing of this name is left over
    // for the second read.
    pc().type("ab ");
    EXPECT_EQ(read_command_name(), abort_command);
    pc().type("universal-argument\r");
    EXPECT_EQ(read_command_name(), universal_argument);
}

}  // namespace
