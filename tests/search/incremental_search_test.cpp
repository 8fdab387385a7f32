/*
 * Feeds scripted keys to the incremental search through a fake host and checks what it leaves
 * behind: point, the search pattern and its reversed copy, the message, the bells and a key passed
 * on to the command loop. The keys are queued before the search is called, because a read from an
 * empty queue throws host::KeyQueueEmpty instead of waiting. A table of single searches covers the
 * typed input. The separate tests cover the rest: bell counts, prompt and echo, key macros, length
 * limits and the other search commands. Several of them set globals such as the terminal's reader,
 * the abort key or the macro state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "core/command_loop.h"
#include "core/modes.h"
#include "core/status.h"
#include "host/fake/fake_host.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "macro/tokens.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "search/incremental_search.h"
#include "search/pattern.h"
#include "search/search.h"
#include "support/editor_fixture.h"

namespace {

// One search from start to finish. Positions are pairs of line and offset, both from 0: "ab\ncd"
// searched for "b\nc" ends at {1, 1}, just after the c.
struct IsearchCase {
    const char* name;
    const char* text;
    uint16_t modes;
    const char* previous;  // the search pattern before the search
    std::pair<int, int> start;
    bool reverse;
    // The count given to the command. With 0 the match grows in place and point stays at its
    // start: "ab" typed on "abc abd" ends at offset 0. A d typed next cannot extend that match, so
    // the search goes forward and ends at 7.
    int n;
    // A std::string with an explicit length where an extended key occurs, since such a key begins
    // with a 0 byte that would end a C string.
    std::string typed;  // all of it is read
    // TRUE even if the last step found nothing; in this table only the case that types ^G expects
    // FALSE.
    int status;
    std::pair<int, int> end;
    const char* pattern;  // search_pattern afterwards
    std::string handed_back;  // what the command loop's next raw reads get from the search
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// IsearchCase. Failures then show the case's name instead of a dump of its bytes.
void PrintTo(const IsearchCase& c, std::ostream* os) { *os << c.name; }

class IsearchTest : public EditorTest, public ::testing::WithParamInterface<IsearchCase> {};

TEST_P(IsearchTest, PointFollowsThePattern) {
    const IsearchCase& c = GetParam();
    set_text(c.text);
    current_buffer->modes = c.modes;
    // Set before the search starts, because a first ^S or ^R takes this pattern up. It is also
    // what must remain when no character is typed.
    set_search_pattern(c.previous);
    set_point(c.start.first, c.start.second);
    pc().type(c.typed);
    EXPECT_EQ(c.reverse ? reverse_incremental_search(FALSE, c.n) : incremental_search(FALSE, c.n), c.status);
    EXPECT_EQ(point(), c.end);
    EXPECT_STREQ(search_pattern, c.pattern);
    // Two copies of the pattern have to agree after each search, one the mirror of the other:
    // "b\nc" goes with "c\nb". A search that updated only one of them would fail here.
    std::string reversed(c.pattern);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(std::string(reversed_pattern), reversed);
    // A key that is handed back does not return to the keyboard queue, so the queue is empty in
    // those cases too.
    EXPECT_TRUE(pc().keys.empty());
    EXPECT_EQ(message(), c.status == TRUE ? "" : "[search failed]");
    // The hand-over works by swapping the terminal's read function, so the replaying reader must
    // be installed exactly when a key is due.
    EXPECT_EQ(terminal.get_char == replay_pushed_key, !c.handed_back.empty());
    // Reads until the normal reader is back, not until a 0 byte: an extended key arrives as two
    // reads, first 0 and then the scan code.
    std::string read_back;
    while (terminal.get_char == replay_pushed_key) read_back += char(read_raw_key());
    EXPECT_EQ(read_back, c.handed_back);
    EXPECT_EQ(terminal.get_char, console_get_char);
}

// No case sets MODE_EXACT, so the whole table runs with case folded. That is why "aab" is found in
// "xAaAb" at offsets 2 to 5.
const uint16_t MAGIC = MODE_MAGIC;

// Forward searches leave point after the match, reverse ones at its start. In the first case "ab"
// matches at 0, the d does not fit there, and the search moves on to "abd" at 4 and ends at 7.
// Typed backwards from offset 9 of "abc abd x", "ab" matches at 4, the c does not fit, and point
// goes to 0. Literals such as "\x13" "c" are split because a hex escape would otherwise swallow
// the following c as one more digit.
INSTANTIATE_TEST_SUITE_P(
    Cases, IsearchTest,
    ::testing::Values(
        IsearchCase{"TypingMovesToTheNearestMatch", "abc abd", 0, "", {0, 0}, false, 1, "abd\x1b", TRUE, {0, 7},
                    "abd", ""},
        IsearchCase{"CtrlSFirstTakesUpThePreviousPattern", "ab ab ab", 0, "ab", {0, 0}, false, 1,
                    "\x13\x13\x1b", TRUE, {0, 5}, "ab", ""},
        IsearchCase{"TypingGoesOnAfterTheFirstCtrlS", "ab abc", 0, "ab", {0, 0}, false, 1, "\x13" "c\x1b", TRUE,
                    {0, 6}, "abc", ""},
        IsearchCase{"CtrlRFirstSearchesBackwards", "ab ab x", 0, "ab", {0, 7}, false, 1, "\x12\x1b", TRUE,
                    {0, 3}, "ab", ""},
        IsearchCase{"BackspaceFirstEndsAtOnce", "ab", 0, "old", {0, 1}, false, 1, "\x08", TRUE, {0, 1}, "old", ""},
        IsearchCase{"BackspaceFirstInReverseLeavesPointOneBack", "abcd", 0, "", {0, 3}, true, 1, "\x7f", TRUE,
                    {0, 2}, "", ""},
        IsearchCase{"BackspaceTakesBackACharacter", "ab abc", 0, "", {0, 0}, false, 1, "abc\x08\x1b", TRUE,
                    {0, 2}, "ab", ""},
        IsearchCase{"BackspaceTakesBackASearchAgain", "ab ab", 0, "", {0, 0}, false, 1, "ab\x13\x08\x1b", TRUE,
                    {0, 2}, "ab", ""},
        IsearchCase{"CtrlGRestoresPointAndKeepsThePattern", "xx ab", 0, "", {0, 0}, false, 1, "ab\x07", FALSE,
                    {0, 0}, "ab", ""},
        IsearchCase{"ReturnAddsALineEnd", "ab\ncd", 0, "", {0, 0}, false, 1, "b\rc\x1b", TRUE, {1, 1}, "b\nc", ""},
        IsearchCase{"QuotedEscapeIsPartOfThePattern", "a\x1b" "b", 0, "", {0, 0}, false, 1, "\x11\x1b\x1b", TRUE,
                    {0, 2}, "\x1b", ""},
        IsearchCase{"MagicModeIsIgnored", "abc a.c", MAGIC, "", {0, 0}, false, 1, "a.c\x1b", TRUE, {0, 7}, "a.c", ""},
        IsearchCase{"ReverseTypingGrowsAtTheMatchStart", "abc abd x", 0, "", {0, 9}, true, 1, "abc\x1b", TRUE,
                    {0, 0}, "abc", ""},
        IsearchCase{"CtrlRAfterAForwardMatchFindsItAgain", "xx abc yy", 0, "", {0, 0}, false, 1, "abc\x12\x1b",
                    TRUE, {0, 3}, "abc", ""},
        IsearchCase{"CtrlSAfterAReverseMatchGoesToItsEnd", "abc x", 0, "", {0, 5}, true, 1, "abc\x13\x1b", TRUE,
                    {0, 3}, "abc", ""},
        IsearchCase{"ZeroCountExtendsInPlaceAndSearchesForwards", "abc abd", 0, "", {0, 0}, false, 0,
                    "ab\x1b", TRUE, {0, 0}, "ab", ""},
        IsearchCase{"ZeroCountSearchesForwardsWhenItCannotGrow", "abc abd", 0, "", {0, 0}, false, 0,
                    "abd\x1b", TRUE, {0, 7}, "abd", ""},
        IsearchCase{"AControlKeyEndsAndIsHandedBack", "abc", 0, "", {0, 0}, false, 1, "a\x06", TRUE, {0, 1}, "a",
                    "\x06"},
        // Extended keys, as the key reader gets them: 0 and the scan code.
        IsearchCase{"LeftEndsAtTheFoundPlaceAndIsHandedBack", "a word", 0, "", {0, 0}, false, 1,
                    std::string("wo\0K", 4), TRUE, {0, 4}, "wo", std::string("\0K", 2)},
        IsearchCase{"F1IsNoPatternCharacter", "a;", 0, "", {0, 0}, false, 1, std::string("\0;", 2), TRUE,
                    {0, 0}, "", std::string("\0;", 2)},
        IsearchCase{"CtrlRightInAReverseSearch", "ab ab t", 0, "", {0, 7}, true, 1, std::string("ab\0t", 4), TRUE,
                    {0, 3}, "ab", std::string("\0t", 2)},
        IsearchCase{"AnExtendedKeyAfterAFailedStep", "ab", 0, "", {0, 0}, false, 1, std::string("ax\0\x84", 4),
                    TRUE, {0, 1}, "ax", std::string("\0\x84", 2)},
        IsearchCase{"AnExtendedKeyWithAScanCodeBelow32", "a", 0, "", {0, 0}, false, 1, std::string("\0\x10", 2),
                    TRUE, {0, 0}, "", std::string("\0\x10", 2)},
        IsearchCase{"AScanCodeLikeTheAbortKeyIsNoAbort", "ab", 0, "", {0, 0}, false, 1, std::string("b\0\x07", 3),
                    TRUE, {0, 2}, "b", std::string("\0\x07", 2)},
        IsearchCase{"AScanCodeLikeASearchKeyIsNoSearch", "ab ab", 0, "", {0, 0}, false, 1,
                    std::string("ab\0\x13", 4), TRUE, {0, 2}, "ab", std::string("\0\x13", 2)},
        IsearchCase{"AScanCodeLikeASearchKeyFirstIsNoSearch", "ab ab", 0, "ab", {0, 0}, false, 1,
                    std::string("\0\x13", 2), TRUE, {0, 0}, "ab", std::string("\0\x13", 2)},
        IsearchCase{"QuotedExtendedKeyIsAdded", "a;", 0, "", {0, 0}, false, 1, std::string("\x11\0;\x1b", 4), TRUE,
                    {0, 2}, ";", ""},
        IsearchCase{"CtrlSFirstWithNoPatternRingsAndTypingGoesOn", "x ab", 0, "", {0, 0}, false, 1,
                    "\x13" "ab\x1b", TRUE, {0, 4}, "ab", ""},
        IsearchCase{"CtrlRFirstWithNoPatternSearchesBackwardsForWhatIsTyped", "ab x ab", 0, "", {0, 7}, false, 1,
                    "\x12" "ab\x1b", TRUE, {0, 5}, "ab", ""},
        IsearchCase{"CtrlRFirstInAReverseSearchWithNoPatternFindsWhatEndsAtPoint", "xab", 0, "", {0, 3}, true, 1,
                    "\x12" "b\x1b", TRUE, {0, 2}, "b", ""},
        IsearchCase{"CtrlSAgainWithNoPatternStillTakesCharacters", "x ab", 0, "", {0, 0}, false, 1,
                    "\x13\x13" "ab\x1b", TRUE, {0, 4}, "ab", ""},
        // A character that does not extend the match: the grown pattern may stand over
        // part of it. Forward it starts at or after the match's first character, in
        // reverse it ends at or before the match's end.
        IsearchCase{"GrownPatternStartsInsideTheMatch", "xaaab", 0, "", {0, 0}, false, 1, "aab\x1b", TRUE,
                    {0, 5}, "aab", ""},
        IsearchCase{"GrownPatternOverlapsTheMatch", "ababac", 0, "", {0, 0}, false, 1, "abac\x1b", TRUE,
                    {0, 6}, "abac", ""},
        IsearchCase{"GrownPatternInsideTheMatchInFoldedCase", "xAaAb", 0, "", {0, 0}, false, 1, "aab\x1b", TRUE,
                    {0, 5}, "aab", ""},
        IsearchCase{"GrownPatternAcrossLineEnds", "a\na\na\nb", 0, "", {0, 0}, false, 1, "a\ra\rb\x1b", TRUE,
                    {3, 1}, "a\na\nb", ""},
        IsearchCase{"GrownPatternFoundNowhereLeavesPointAfterTheMatch", "xaaac", 0, "", {0, 0}, false, 1,
                    "aab\x1b", TRUE, {0, 3}, "aab", ""},
        IsearchCase{"ReverseGrownPatternEndsInsideTheMatch", "baaax", 0, "", {0, 5}, true, 1, "aa\x1b", TRUE,
                    {0, 2}, "aa", ""},
        IsearchCase{"ReverseGrownPatternOverlapsTheMatch", "ababab", 0, "", {0, 6}, true, 1, "abab\x1b", TRUE,
                    {0, 2}, "abab", ""},
        IsearchCase{"ReverseGrownPatternInFoldedCase", "BAaAX", 0, "", {0, 5}, true, 1, "aa\x1b", TRUE, {0, 2},
                    "aa", ""},
        IsearchCase{"ReverseGrownPatternAcrossLineEnds", "b\na\na\na", 0, "", {3, 1}, true, 1, "a\ra\r\x1b",
                    TRUE, {1, 0}, "a\na\n", ""},
        IsearchCase{"ReverseGrownPatternFoundNowhereLeavesPointAtTheMatch", "caaax", 0, "", {0, 5}, true, 1,
                    "ab\x1b", TRUE, {0, 3}, "ab", ""}),
    [](const auto& info) { return std::string(info.param.name); });

class IsearchRunTest : public EditorTest {};

// A step that finds nothing is not a failure of the command. The character stays in the pattern,
// point stays at the last match, and ending the search still returns TRUE.
TEST_F(IsearchRunTest, AFailedStepRingsAndTheSearchStillEndsNormally) {
    set_text("ab");
    pc().type("axy\x1b");
    EXPECT_EQ(incremental_search(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 1));  // where "a" matched
    EXPECT_EQ(pc().beeps, 2);                  // the x, then the y
    EXPECT_STREQ(search_pattern, "axy");
}

// Searching again after a failure, in the same or the other direction, and after more
// characters: every failing step rings, point stays where the last match left it, and
// a step in the other direction still finds what lies that way.
TEST_F(IsearchRunTest, SearchesAgainAfterAFailureRingAndTheOtherDirectionStillFinds) {
    struct Case {
        const char* keys;
        int beeps;
        std::pair<int, int> point;
    } cases[] = {
        {"abz\x13\x13\x13\x1b", 4, {1, 3}},      // z, then three ^S
        {"abz\x13q\x13\x1b", 4, {1, 3}},          // more typed between them
        {"abz\x13\x12\x1b", 2, {0, 0}},           // ^R finds the "abz" before point
        {"abz\x13\x12\x13\x1b", 2, {0, 3}},      // and ^S from there finds it again
        {"abz\x12\x12\x13\x13\x1b", 3, {0, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        set_text("abz\nxab\nab");
        // Starting on the middle line leaves text on both sides, so the forward steps can fail
        // while "abz" still lies behind point.
        set_point(1, 0);
        // The count would otherwise carry over from the previous row.
        pc().beeps = 0;
        pc().type(c.keys);
        EXPECT_EQ(incremental_search(FALSE, 1), TRUE);
        EXPECT_EQ(pc().beeps, c.beeps);
        EXPECT_EQ(point(), c.point);
    }
}

TEST_F(IsearchRunTest, PromptShowsThePreviousPatternAndTheEchoFollowsIt) {
    set_text("a\tb");
    set_search_pattern("50%");
    update_display(TRUE);
    // The ^Q (\x11) makes the ^A after it part of the pattern. No key here ends the search.
    pc().type("a\t\r\x11\x01");
    // With the keys used up, the next read throws out of the running search. That leaves the
    // prompt and echo on the screen, where they can be checked.
    EXPECT_THROW(run_incremental_search(FALSE, 1), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "ISearch:  [50%]<META>: a<TAB><NL>^A");
    // The typed characters have replaced the pattern, so it is set again before the column is
    // measured: 9 for "ISearch: ", 2 for " [", 3 for "50%" and 9 for "]<META>: " make 23.
    set_search_pattern("50%");
    EXPECT_EQ(show_search_prompt("ISearch: "), 23);  // the '%' takes one column
}

TEST_F(IsearchRunTest, NoPromptWhileACommandLineRuns) {
    set_search_pattern("ab");
    update_display(TRUE);
    command_line_mode = true;
    // Only the writing is suppressed. The column is still worked out, here 9 + 2 + 2 + 9 = 22.
    EXPECT_EQ(show_search_prompt("ISearch: "), 22);
    command_line_mode = false;
    EXPECT_EQ(message(), "");
}

TEST_F(IsearchRunTest, TheEchoStopsBeforeTheLastColumn) {
    update_display(TRUE);
    const int last = terminal.columns - 1;
    // A tab is echoed as the five characters "<TAB>". The returned column counts all five, last -
    // 2 + 5 = last + 3, though just "<T" fits before the last column, which stays blank.
    EXPECT_EQ(echo_pattern_char('\t', last - 2), last + 3);
    EXPECT_EQ(pc().row_text(terminal.last_row).substr(size_t(last - 2)), "<T ");
    // Past the edge the count goes on by one for the x, while the cursor stays in the last column.
    EXPECT_EQ(echo_pattern_char('x', last + 3), last + 4);
    EXPECT_EQ(pc().cursor_column, last);
}

// The keys that end a search and run as commands afterwards: a control key (^F) and
// an extended key (Left), each typed after a pattern that matched.
struct HandedBackKey {
    // In "a word" the a ends at offset 1 and ^F moves to 2; "wo" ends at 4 and Left moves back to
    // 3.
    std::string typed;
    int after_search;   // point's offset after the search
    int after_command;  // and after the command loop has run the key
    // The code the key reader makes of the raw bytes. For Left its low byte is the scan code, K or
    // 0x4B, and KEY_SPECIAL is set.
    KeyCode key;
};
const HandedBackKey handed_back_keys[] = {
    {"a\x06", 1, 2, 0x0146},
    {std::string("wo\0K", 4), 4, 3, 0x084B},
};

TEST_F(IsearchRunTest, TheHandedBackKeyIsTheCommandLoopsNextKeyForOneRead) {
    for (const HandedBackKey& h : handed_back_keys) {
        SCOPED_TRACE(h.key);
        set_text("a word");
        pc().type(h.typed);
        ASSERT_EQ(incremental_search(FALSE, 1), TRUE);
        EXPECT_EQ(point(), std::make_pair(0, h.after_search));
        push_back_key('z');  // one is pending already: dropped
        push_back_extended_key(0x3B);
        // The pending key must win over both keys pushed after it: a z would have been inserted or
        // run instead, and point would not reach the expected offset.
        command_loop_turn();  // runs ^F, or backward-character bound to Left
        EXPECT_EQ(point(), std::make_pair(0, h.after_command));
        // One key read uses up the pushback, even when it takes two raw reads. The normal reader
        // is back, -1 marks nothing pending, and the q below comes from the keyboard.
        EXPECT_EQ(terminal.get_char, console_get_char);
        EXPECT_EQ(isearch_pushback, -1);
        pc().type("q");
        EXPECT_EQ(read_raw_key(), 'q');
    }
}

TEST_F(IsearchRunTest, CtrlSWithNoPatternRingsOnce) {
    set_text("x ab");
    pc().type("\x13" "ab\x1b");
    ASSERT_EQ(incremental_search(FALSE, 1), TRUE);
    // The bell belongs to the ^S alone; the a and b that follow both match and add none.
    EXPECT_EQ(pc().beeps, 1);
    EXPECT_EQ(point(), std::make_pair(0, 4));
}

TEST_F(IsearchRunTest, AnExtendedAbortKeyStillAborts) {
    set_text("xx ab");
    // The abort key is compared as a whole key code, so an extended key can serve. The typed bytes
    // 0 and ';' (0x3B) make up this code.
    abort_key = 0x083B;  // F1
    pc().type(std::string("ab\0;", 4));
    EXPECT_EQ(incremental_search(FALSE, 1), FALSE);
    EXPECT_EQ(point(), std::make_pair(0, 0));
    EXPECT_EQ(message(), "[search failed]");
    // The aborting key is used up by the search and not handed back, unlike other extended keys.
    EXPECT_EQ(terminal.get_char, console_get_char);
}

TEST_F(IsearchRunTest, AKeyboardMacroReplaysASearchEndedByAHandedBackKey) {
    for (const HandedBackKey& h : handed_back_keys) {
        SCOPED_TRACE(h.key);
        set_text("a word");
        key_macro_state = MACRO_RECORDING;
        // Empties the recording in each round, so the comparison below sees the keys of this round
        // alone.
        key_macro_next = key_macro_end = key_macro;
        pc().type(h.typed);
        ASSERT_EQ(incremental_search(FALSE, 1), TRUE);
        // Has to happen while recording is still on, as this read adds the second copy of the key.
        EXPECT_EQ(read_one_key(), h.key);  // the command loop's read of the handed-back key
        key_macro_state = MACRO_STOPPED;
        // The key twice: as the search read it, and as the command loop read it back.
        const size_t key_length = h.key & KEY_SPECIAL ? 2 : 1;
        const std::string key = h.typed.substr(h.typed.size() - key_length);
        // For the first key the recording is a, ^F, ^F; for the second it is w, o and then the two
        // bytes of Left twice.
        EXPECT_EQ(std::string(key_macro, key_macro_end), h.typed + key);

        // The recorded search has moved point, and the replay must start from the same place to
        // find the same match.
        set_point(0, 0);
        key_macro_state = MACRO_PLAYING;
        key_macro_next = key_macro;
        key_macro_repeat = 1;
        ASSERT_EQ(incremental_search(FALSE, 1), TRUE);
        EXPECT_EQ(point(), std::make_pair(0, h.after_search));
        EXPECT_EQ(read_one_key(), h.key);
        // Nothing is left over for the keyboard.
        EXPECT_EQ(terminal.get_char, console_get_char);
        // The macro plays once and the keyboard queue is empty, so a throw shows that no copy of
        // the key remains in the macro or pending.
        EXPECT_THROW(read_raw_key(), host::KeyQueueEmpty);
    }
}

TEST_F(IsearchRunTest, TooLongPatternsAndSearchesEndTheSearch) {
    pc().type(std::string(128, 'a'));
    // The inner function is called because incremental_search leaves an empty message when it
    // returns TRUE, which would hide the text checked next.
    EXPECT_EQ(run_incremental_search(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "? Search string too long");
    // The pattern holds at most 127 characters; the 128th is refused and ends the search.
    EXPECT_EQ(std::strlen(search_pattern), 127u);

    // The a and 254 ^S make 255 keys, the most one search keeps. It ends there, and the z stays in
    // the queue for the next reader.
    pc().type("a" + std::string(254, '\x13') + "z");
    EXPECT_EQ(run_incremental_search(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "? command too long");
    EXPECT_EQ(isearch_key_count, 255);
    EXPECT_EQ(pc().keys.size(), 1u);

    // A quote as the last key kept gets no key to quote: the search ends there.
    pc().keys.clear();
    // Here a, 253 ^S and the ^Q fill the 255 keys exactly. The z is left unread and the pattern
    // stays "a".
    pc().type("a" + std::string(253, '\x13') + "\x11z");
    EXPECT_EQ(run_incremental_search(FALSE, 1), TRUE);
    EXPECT_STREQ(search_pattern, "a");
    EXPECT_EQ(pc().keys.size(), 1u);
}

TEST_F(IsearchRunTest, TheTypedPatternIsTheOneTheOtherSearchesUse) {
    set_text("ab x ab");
    current_buffer->modes = MODE_MAGIC;
    set_search_pattern("[ab]");
    ASSERT_EQ(compile_pattern(), TRUE);
    pc().type("ab\x1b");
    ASSERT_EQ(incremental_search(FALSE, 1), TRUE);
    // The compiled form of "[ab]" must go when a new pattern is typed. If it stayed in use,
    // hunting forward from offset 2 would stop after the single a, at 6, instead of after "ab", at
    // 7.
    EXPECT_TRUE(compiled_pattern_empty());
    EXPECT_EQ(hunt_forward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 7));
    EXPECT_EQ(hunt_backward(FALSE, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 5));
}

TEST_F(IsearchRunTest, DefaultKeysRunBothDirections) {
    set_text("ab ab");
    // These keys are not for execute_key, which gets its key code as an argument; the search it
    // starts reads them.
    pc().type("ab\x1b");
    EXPECT_EQ(execute_key(0x0453, FALSE, 1), TRUE);  // ^XS
    EXPECT_EQ(point(), std::make_pair(0, 2));
    set_point(0, 5);
    pc().type("ab\x1b");
    EXPECT_EQ(execute_key(0x0452, FALSE, 1), TRUE);  // ^XR
    EXPECT_EQ(point(), std::make_pair(0, 3));
}

}  // namespace
