/*
 * Exercises the editor's search from single-character comparison up to the key bindings, with a
 * fake host supplying the typed keys and the allocation failures. The code under test works on
 * shared state: the buffer's modes, the window's point, the current pattern with its reversed
 * copy, and the last match. A test therefore sets its text first, because positions refer to lines
 * of that text, then modes, pattern and point, and reads the results back from the same state.
 * Steps within a test often build on the point and pattern left by the step before. The last two
 * tests compare find_literal with reference_scan, a separate matcher, instead of with written-out
 * results.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/command_loop.h"
#include "core/modes.h"
#include "core/status.h"
#include "host/fake/fake_host.h"
#include "screen/message_line.h"
#include "search/pattern.h"
#include "search/search.h"
#include "support/editor_fixture.h"
#include "support/reference_matcher.h"

namespace {

class SearchTest : public EditorTest {
protected:
    static ScanPosition at(int line, int offset) { return ScanPosition{line_at(line), offset}; }
    // Turns a line pointer into an index so that positions can be compared and printed as numbers.
    // The lines form a ring closed by the header line, which stands for the end of the buffer and
    // comes out as the number of text lines: with two lines of text, a position on the header at
    // offset 0 gives {2, 0}.
    static std::pair<int, int> where(const ScanPosition& p) {
        int index = 0;
        for (Line* l = current_buffer->header->next; l != p.line && l != current_buffer->header; l = l->next)
            ++index;
        if (p.line == current_buffer->header) {
            index = 0;
            for (Line* l = current_buffer->header->next; l != current_buffer->header; l = l->next) ++index;
        }
        return {index, int(p.offset)};
    }
};

TEST_F(SearchTest, CharsEqualFoldsOnlyAsciiLettersAndOnlyWithoutExact) {
    struct Case {
        int a, b;
        // Expected results for the same pair, first with no modes set and then with MODE_EXACT.
        int folded, exact;
    };
    // Several unequal pairs differ only in bit 0x20, just as 'a' and 'A' do: '[' is 0x5B and '{'
    // is 0x7B, '\n' is 0x0A and '*' is 0x2A, 0xC4 and 0xE4 likewise. A fold that masks this bit
    // without first checking for a letter would fail on them.
    const Case cases[] = {
        {'a', 'A', TRUE, FALSE}, {'z', 'Z', TRUE, FALSE}, {'Q', 'q', TRUE, FALSE}, {'a', 'a', TRUE, TRUE},
        {'[', '{', FALSE, FALSE}, {'@', '`', FALSE, FALSE}, {0xE4, 0xC4, FALSE, FALSE}, {0xE4, 0xE4, TRUE, TRUE},
        {'a', 'b', FALSE, FALSE}, {'\n', '*', FALSE, FALSE},
    };
    for (const Case& c : cases) {
        current_buffer->modes = 0;
        EXPECT_EQ(chars_equal(c.a, c.b), c.folded) << c.a << " " << c.b;
        current_buffer->modes = MODE_EXACT;
        EXPECT_EQ(chars_equal(c.a, c.b), c.exact) << c.a << " " << c.b << " EXACT";
    }
}

TEST_F(SearchTest, MakePrintableShowsControlsNewlinesAndPercentAndCutsAtTheBudget) {
    struct Case {
        std::string source;
        int budget;
        std::string shown;
        // The expected return value: TRUE if the source was shown in full, FALSE if it was cut and
        // ends in '$'.
        int whole;
    };
    // The cut comes at three less than the budget. With 64, sixty characters pass whole, while the
    // sixty-first is still written but followed by '$'; with 8, "abcdef" keeps five characters. A
    // '%' comes out doubled, while bytes above 0x7F pass unchanged.
    const Case cases[] = {
        {"abc", 64, "abc", TRUE},
        {"a\nb", 64, "a<NL>b", TRUE},
        {"\x01\x7f", 64, "^A^?", TRUE},
        {"50%", 64, "50%%", TRUE},
        {"\xe4\xff", 64, "\xe4\xff", TRUE},
        {std::string(60, 'x'), 64, std::string(60, 'x'), TRUE},
        {std::string(61, 'x'), 64, std::string(61, 'x') + "$", FALSE},
        {std::string(80, 'x'), 64, std::string(61, 'x') + "$", FALSE},
        {"abcdef", 8, "abcde$", FALSE},  // cut even on the source's last character
        {"", 64, "", TRUE},
    };
    for (const Case& c : cases) {
        char out[200];
        // Filling the buffer with a visible character makes the comparison below depend on the
        // terminator that make_printable writes; zeroed memory would hide its absence.
        std::memset(out, '#', sizeof out);
        EXPECT_EQ(make_printable(c.source.c_str(), out, int16_t(c.budget)), c.whole) << c.source;
        EXPECT_EQ(std::string(out), c.shown);
    }
}

TEST_F(SearchTest, CopyReversedAndSetSearchPatternKeepTheUnitInStep) {
    char out[16];
    copy_reversed(out, "abc\nd");
    EXPECT_STREQ(out, "d\ncba");
    copy_reversed(out, "");
    EXPECT_STREQ(out, "");

    // A class such as [ab] needs a map of its own once compiled, so this pattern gives
    // set_search_pattern something to release.
    current_buffer->modes = MODE_MAGIC;
    set_search_pattern("[ab]x");
    ASSERT_EQ(compile_pattern(), TRUE);
    // Counted after compiling, so the class map is included and its release shows as exactly one
    // allocation fewer.
    const long live = pc().live_allocations;
    set_search_pattern(std::string(200, 'q').c_str());
    // The 200 characters are cut to 127, and the reversed copy is made from the cut pattern, so
    // the two keep the same length.
    EXPECT_EQ(std::strlen(search_pattern), 127u);
    EXPECT_EQ(std::string(reversed_pattern), std::string(127, 'q'));
    EXPECT_TRUE(compiled_pattern_empty());
    EXPECT_EQ(pc().live_allocations, live - 1);  // the class map went with the old pattern
}

// A step returns the character it passes and moves the position. Line ends count as '\n',
// including the one between the last line and the header, but nothing lies between the header and
// the first line. That gap yields NO_CHARACTER, so no match can run through it from the end of the
// buffer to the beginning.
TEST_F(SearchTest, StepCharGivesNothingAcrossTheHeaderLineStart) {
    set_text("ab\ncd\n");
    Line* header = current_buffer->header;
    struct Case {
        ScanPosition from;
        int direction;
        int result;
        ScanPosition to;
    };
    const Case cases[] = {
        {at(0, 0), DIRECTION_FORWARD, 'a', at(0, 1)},
        {at(0, 2), DIRECTION_FORWARD, '\n', at(1, 0)},
        {at(1, 2), DIRECTION_FORWARD, '\n', {header, 0}},        // the end of the last line
        {{header, 0}, DIRECTION_FORWARD, NO_CHARACTER, at(0, 0)},  // wraps, but gives nothing
        {at(1, 0), DIRECTION_REVERSE, '\n', at(0, 2)},
        {at(0, 1), DIRECTION_REVERSE, 'a', at(0, 0)},
        {at(0, 0), DIRECTION_REVERSE, NO_CHARACTER, {header, 0}},
        {{header, 0}, DIRECTION_REVERSE, '\n', at(1, 2)},
    };
    for (const Case& c : cases) {
        ScanPosition p = c.from;
        EXPECT_EQ(step_char(p, c.direction), c.result);
        EXPECT_EQ(p.line, c.to.line);
        EXPECT_EQ(p.offset, c.to.offset);
    }
    // The forward limit is the end of the last line, not the header, so a forward scan that starts
    // on the header may still go on to the first line. Backward, the limit is the start of the
    // first line. In an empty buffer the header is the limit both ways, or a scan would circle on
    // it for ever.
    EXPECT_TRUE(at_scan_limit(at(1, 2), DIRECTION_FORWARD));
    EXPECT_FALSE(at_scan_limit(at(0, 2), DIRECTION_FORWARD));
    EXPECT_FALSE(at_scan_limit(ScanPosition{header, 0}, DIRECTION_FORWARD));
    EXPECT_TRUE(at_scan_limit(at(0, 0), DIRECTION_REVERSE));
    EXPECT_FALSE(at_scan_limit(at(1, 0), DIRECTION_REVERSE));
    set_text("");
    EXPECT_TRUE(at_scan_limit(ScanPosition{header, 0}, DIRECTION_FORWARD));
    EXPECT_TRUE(at_scan_limit(ScanPosition{header, 0}, DIRECTION_REVERSE));
}

// The hunt commands scan with the pattern already set; they share the scan loop with
// the search commands, which only ask first.
struct HuntCase {
    const char* name;
    const char* text;
    const char* pattern;
    uint16_t modes;
    // Line index and offset. An index equal to the number of lines means the end of the buffer, so
    // {2, 0} lies after the text "ab\nab".
    std::pair<int, int> start;
    int count;  // negative hunts backward
    int status;
    std::pair<int, int> end;  // point afterwards
    // Rows that fail expect an empty string here, even if some repeats matched before the failure.
    const char* matched;      // match_text afterwards
    const char* message;
};

// GoogleTest finds this overload through the namespace of HuntCase and prints the case name;
// without it a failure would dump the struct's raw bytes.
void PrintTo(const HuntCase& c, std::ostream* os) { *os << c.name; }

class HuntTest : public SearchTest, public ::testing::WithParamInterface<HuntCase> {};

TEST_P(HuntTest, FindsThePatternAndPlacesPoint) {
    const HuntCase& c = GetParam();
    set_text(c.text);
    current_buffer->modes = c.modes;
    set_search_pattern(c.pattern);
    set_point(c.start.first, c.start.second);
    // The sign only selects the command and is then dropped, so -2 becomes hunt_backward(1, 2) and
    // 0 goes to hunt_forward.
    const int status = c.count < 0 ? hunt_backward(1, -c.count) : hunt_forward(1, c.count);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(point(), c.end);
    EXPECT_STREQ(match_text, c.matched);
    EXPECT_EQ(message(), c.message);
    // The length is compared only after success, since a failed hunt has no new match to measure.
    // A line end counts as one character, so "b\nc" has length 3.
    if (status == TRUE) {
        EXPECT_EQ(match_length, int32_t(std::strlen(c.matched)));
    }
}

const uint16_t MAGIC = MODE_MAGIC;
const uint16_t EXACT = MODE_EXACT;

// Forward hunts leave point after the match, backward hunts on its first character. In "ab ab ab
// ab" a count of three passes offsets 2 and 5 and stops at 8; going back twice from 8 in "ab ab
// ab" stops at 6 and then 3. In "ab ab" a count of five moves to 2 and 5, then fails and leaves
// point at 5. The search for "aab" in "aaab" must try again at offset 1 after failing at 0,
// because the failed attempt has already passed the real start.
INSTANTIATE_TEST_SUITE_P(
    Literal, HuntTest,
    ::testing::Values(
        HuntCase{"ForwardLeavesPointAfter", "xxabcxx", "abc", 0, {0, 0}, 1, TRUE, {0, 5}, "abc", ""},
        HuntCase{"BackwardLeavesPointOnFirst", "abc abc x", "abc", 0, {0, 9}, -1, TRUE, {0, 4}, "abc", ""},
        HuntCase{"CountThreeGoesToTheThird", "ab ab ab ab", "ab", 0, {0, 0}, 3, TRUE, {0, 8}, "ab", ""},
        HuntCase{"CountZeroScansOnce", "ab ab", "ab", 0, {0, 0}, 0, TRUE, {0, 2}, "ab", ""},
        HuntCase{"MinusTwoHuntsBackTwice", "ab ab ab", "ab", 0, {0, 8}, -2, TRUE, {0, 3}, "ab", ""},
        HuntCase{"FailedRepeatKeepsEarlierMoves", "ab ab", "ab", 0, {0, 0}, 5, FALSE, {0, 5}, "", "Not found"},
        HuntCase{"FoldsWithoutExact", "x AbC", "abc", 0, {0, 0}, 1, TRUE, {0, 5}, "AbC", ""},
        HuntCase{"ExactDoesNotFold", "AbC abc", "abc", EXACT, {0, 0}, 1, TRUE, {0, 7}, "abc", ""},
        HuntCase{"UpperPatternFoldsToo", "xabc", "ABC", 0, {0, 0}, 1, TRUE, {0, 4}, "abc", ""},
        HuntCase{"HighBytesNeverFold", "\xc4 \xe4", "\xe4", 0, {0, 0}, 1, TRUE, {0, 3}, "\xe4", ""},
        HuntCase{"AcrossALineEnd", "ab\ncd", "b\nc", 0, {0, 0}, 1, TRUE, {1, 1}, "b\nc", ""},
        HuntCase{"BackwardAcrossALineEnd", "ab\ncd", "b\nc", 0, {1, 2}, -1, TRUE, {0, 1}, "b\nc", ""},
        HuntCase{"LetterNewlineAtTheEndOfTheLastLine", "ab\nab", "b\n", 0, {1, 0}, 1, TRUE, {2, 0}, "b\n", ""},
        HuntCase{"FromTheEndWrapsToTheFirstLine", "ab\ncd", "ab", 0, {2, 0}, 1, TRUE, {0, 2}, "ab", ""},
        HuntCase{"NewlineNeverStartsOnTheHeader", "abc", "\nabc", 0, {1, 0}, 1, FALSE, {1, 0}, "", "Not found"},
        HuntCase{"BackwardNeverReachesOntoTheHeader", "abc\nx", "\nabc", 0, {0, 3}, -1, FALSE, {0, 3}, "",
                 "Not found"},
        HuntCase{"BackwardFromTheEndSeesTheLastLineEnd", "ab\nab", "b\n", 0, {2, 0}, -1, TRUE, {1, 1}, "b\n", ""},
        HuntCase{"BackwardFromTheFirstLineStartFails", "abc", "abc", 0, {0, 0}, -1, FALSE, {0, 0}, "",
                 "Not found"},
        HuntCase{"ForwardFromTheLastLineEndFails", "abc", "c", 0, {0, 3}, 1, FALSE, {0, 3}, "", "Not found"},
        HuntCase{"EmptyBufferFails", "", "a", 0, {0, 0}, 1, FALSE, {0, 0}, "", "Not found"},
        HuntCase{"OverlappingRetriesAfterTheFirstCharacter", "aaab", "aab", 0, {0, 0}, 1, TRUE, {0, 4}, "aab", ""},
        HuntCase{"NoPatternSet", "abc", "", 0, {0, 0}, 1, FALSE, {0, 0}, "", "No pattern set"},
        HuntCase{"MagicBufferWithoutMetacharactersIsLiteral", "a^b$c", "a^b$c", MAGIC, {0, 0}, 1, TRUE, {0, 5},
                 "a^b$c", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SearchTest, MatchTextHoldsLongMatchesAndIsEmptyWhenNoMemoryIsLeft) {
    set_text("b" + std::string(70000, 'a') + "\nz");
    current_buffer->modes = MODE_MAGIC;
    set_search_pattern("ba*\nz");
    ASSERT_EQ(hunt_forward(0, 1), TRUE);
    // One 'b', 70000 'a', the line end and 'z' make 70003 characters, more than a 16-bit length
    // can hold. The line end follows the first 70001, so it has index 70001.
    EXPECT_EQ(match_length, 70003);
    EXPECT_EQ(std::strlen(match_text), 70003u);
    EXPECT_EQ(match_text[70001], '\n');

    // The scan itself finds the match without memory too, only more slowly.
    set_point(0, 0);
    // Set only once text and pattern are in place and cleared straight after the hunt, so the
    // failures are confined to the hunt. The match length stays exact, while match_text becomes an
    // empty string and not a null pointer.
    pc().fail_allocations = 1000;
    ASSERT_EQ(hunt_forward(0, 1), TRUE);
    pc().fail_allocations = 0;
    EXPECT_EQ(match_length, 70003);
    ASSERT_NE(match_text, nullptr);
    EXPECT_STREQ(match_text, "");
}

TEST_F(SearchTest, SearchForwardAsksWithTheOldPatternAndReusesItOnAnEmptyAnswer) {
    // "one" stands at offsets 0, 8 and 16. The first search ends at 3, the repeated one at 11, and
    // the reverse search from 11 returns to the start of that same match, 8.
    set_text("one two one two one");
    pc().type("one\x1b");  // the meta key ends the answer
    EXPECT_EQ(search_forward(0, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 3));
    EXPECT_STREQ(reversed_pattern, "eno");
    EXPECT_EQ(match_length, 3);

    // Nothing typed: the prompt shows the old pattern and waits.
    EXPECT_THROW(search_forward(0, 1), host::KeyQueueEmpty);
    // The exception ends the command while it waits for a key, so the prompt is still on the
    // message line and can be read.
    EXPECT_EQ(message(), "Search [one]<META>:");

    set_point(0, 3);
    pc().type("\x1b");
    EXPECT_EQ(search_forward(0, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 11));
    EXPECT_STREQ(search_pattern, "one");

    pc().type("\x1b");
    EXPECT_EQ(search_reverse(0, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(0, 8));

    // A failed search leaves point and the last match alone.
    pc().type("zzz\x1b");
    EXPECT_EQ(search_forward(0, 1), FALSE);
    EXPECT_EQ(message(), "Not found");
    EXPECT_EQ(point(), std::make_pair(0, 8));
    EXPECT_STREQ(match_text, "one");
}

TEST_F(SearchTest, SearchPromptEdges) {
    set_text("ab\ncd 50% x");
    // No old pattern and an empty answer: FALSE without a message.
    pc().type("\x1b");
    EXPECT_EQ(search_forward(0, 1), FALSE);
    EXPECT_EQ(message(), "");
    // The abort key: ABORTED, pattern untouched.
    pc().type("ab\x07");
    EXPECT_EQ(search_forward(0, 1), ABORTED);
    EXPECT_STREQ(search_pattern, "");
    // Return is part of the answer, so the pattern spans the line end.
    pc().type("b\rc\x1b");
    // The typed return is stored as '\n', so the match starts with the 'b' at {0, 1} and ends
    // after the 'c' at {1, 1}.
    EXPECT_EQ(search_forward(0, 1), TRUE);
    EXPECT_EQ(point(), std::make_pair(1, 1));
    EXPECT_THROW(search_reverse(0, 1), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "Reverse search [b<NL>c]<META>:");
    // A '%' of the pattern shows once.
    pc().keys.clear();
    pc().type("50%\x1b");
    EXPECT_EQ(search_forward(0, 1), TRUE);
    EXPECT_THROW(search_forward(0, 1), host::KeyQueueEmpty);
    // make_printable doubles the '%', yet the message line shows one, so the doubled form is
    // undone on the way to the screen.
    EXPECT_EQ(message(), "Search [50%]<META>:");
    // A long pattern shows as its first 61 characters and '$'.
    set_search_pattern(std::string(70, 'k').c_str());
    pc().keys.clear();
    EXPECT_THROW(search_forward(0, 1), host::KeyQueueEmpty);
    // This is the cut that make_printable makes for a budget of 64; the bracket and the rest of
    // the prompt follow the '$'.
    EXPECT_EQ(message(), "Search [" + std::string(61, 'k') + "$]<META>:");
}

TEST_F(SearchTest, PatternEnteredElsewhereIsCompiledBeforeTheFirstMagicScan) {
    set_text("xaaab");
    pc().type("a*b\x1b");
    // Not a MAGIC buffer: literal, and nothing compiled.
    EXPECT_EQ(search_forward(0, 1), FALSE);
    EXPECT_EQ(message(), "Not found");
    EXPECT_TRUE(compiled_pattern_empty());
    // Only the mode changes here; the pattern stays as typed. The hunt has to notice that nothing
    // is compiled yet and do so itself, after which "a*b" matches from offset 1 of "xaaab".
    current_buffer->modes = MODE_MAGIC;
    set_point(0, 0);
    EXPECT_EQ(hunt_forward(0, 1), TRUE);
    EXPECT_FALSE(compiled_pattern_empty());
    EXPECT_STREQ(match_text, "aaab");
    // In a MAGIC buffer the prompt compiles, and a bad class fails the command.
    pc().type("[ab\x1b");
    EXPECT_EQ(search_forward(0, 1), FALSE);
    EXPECT_EQ(message(), "%Character class not ended");
    EXPECT_TRUE(compiled_pattern_empty());
    // Clearing the line proves that the next message comes from a second attempt to compile, not
    // from the one before. The bad pattern stays set while its compiled form is empty, so the next
    // hunt tries it again.
    erase_message_line();
    EXPECT_EQ(hunt_forward(0, 1), FALSE);  // compiled again, and fails again
    EXPECT_EQ(message(), "%Character class not ended");
}

TEST_F(SearchTest, DefaultKeysRunTheSearches) {
    // The positions follow from one another: ^S ends after the first "ab" at 2, hunting on ends at
    // 5, hunting back goes to the start of that match at 3, and ^R goes from there to 0. The two
    // hunts need no typed keys, as they use the pattern that ^S left.
    set_text("ab ab ab");
    pc().type("ab\x1b");
    EXPECT_EQ(execute_key(0x0153, FALSE, 1), TRUE);  // ^S
    EXPECT_EQ(point(), std::make_pair(0, 2));
    EXPECT_EQ(execute_key(0x095F, FALSE, 1), TRUE);  // FN^_ hunts on
    EXPECT_EQ(point(), std::make_pair(0, 5));
    EXPECT_EQ(execute_key(0x0953, FALSE, 1), TRUE);  // FN^S hunts back
    EXPECT_EQ(point(), std::make_pair(0, 3));
    pc().type("\x1b");
    EXPECT_EQ(execute_key(0x0152, FALSE, 1), TRUE);  // ^R with the old pattern
    EXPECT_EQ(point(), std::make_pair(0, 0));
}

// The literal scan carries its matched prefix over from attempt to attempt; every scan
// must still find what an attempt at each place, tried afresh, finds. Texts that repeat
// the patterns' beginnings (as yanked copies do), matches through line ends and at the
// buffer's ends, from every place in both directions, folded and exact.
TEST_F(SearchTest, LiteralScanGivesWhatAnAttemptAtEveryPlaceGives) {
    set_text("aaaaaaaab\naAaAbaab\nabab\n\nababababc\nab\naaaa");
    // Most patterns occur in the text, some only when case is folded, such as "ABA". Two never
    // match: "abac" shares its first three characters with "abab", and the nine 'a' of the last
    // pattern exceed the longest run, which is eight. They check that a carried-over prefix does
    // not produce a false match.
    const char* patterns[] = {"aaab", "aab\na", "b\n", "\n\n", "abababc", "ABA", "aaaa",
                              "ab\naaaa", "\naaaa", "a", "b\naA", "abac", "baab\nab", "aaaaaaaaa"};
    for (const char* pattern : patterns) {
        for (const uint16_t exact : {uint16_t(0), MODE_EXACT}) {
            current_buffer->modes = exact;
            for (int direction : {DIRECTION_FORWARD, DIRECTION_REVERSE}) {
                // The pattern as plain characters, in the order of the scan.
                PatternElement elements[PATTERN_ELEMENTS] = {};
                const size_t length = std::strlen(pattern);
                // Only the first length elements are filled; the zeroed rest marks the end of the
                // pattern for reference_scan.
                for (size_t k = 0; k < length; ++k)
                    elements[k] = PatternElement{ELEMENT_CHAR,
                                                 {direction == DIRECTION_FORWARD ? pattern[k] : pattern[length - 1 - k]}};
                // find_literal takes the pattern in the order it is scanned, so a reverse scan
                // needs it turned round: "aab\na" becomes "a\nbaa".
                char scanned[STRING_SIZE];
                copy_reversed(scanned, pattern);
                Line* header = current_buffer->header;
                // No condition in the loop head, because the header is a valid starting place too
                // and has to be tried before the loop stops.
                for (Line* l = header->next;; l = l->next) {
                    // The offset may equal the length: that place is the line end, where a pattern
                    // starting with '\n' can match.
                    for (int32_t offset = 0; offset <= l->length; ++offset) {
                        const std::string where_from = std::string(pattern) + (exact ? " exact" : " folded") +
                                                       (direction == DIRECTION_FORWARD ? " forward" : " reverse") +
                                                       " from " + std::to_string(offset);
                        ScanPosition expected_point{};
                        int32_t expected_length = 0;
                        const bool expected =
                            reference_scan(elements, direction, {l, offset}, expected_point, expected_length);
                        // find_literal starts at the window's point and moves it on success, so
                        // point is set again for each attempt.
                        current_window->point_line = l;
                        current_window->point_offset = offset;
                        const bool found = find_literal(direction == DIRECTION_FORWARD ? pattern : scanned, direction,
                                                        PLACEMENT_END) == TRUE;
                        // If the two disagree on whether there is a match, the comparisons below
                        // have nothing valid to compare, so the test stops here.
                        ASSERT_EQ(found, expected) << where_from;
                        if (!found) continue;
                        EXPECT_EQ(match_length, expected_length) << where_from;
                        EXPECT_EQ(current_window->point_line, expected_point.line) << where_from;
                        EXPECT_EQ(current_window->point_offset, expected_point.offset) << where_from;
                    }
                    if (l == header) break;
                }
            }
        }
    }
}

// The scan looks for the two forms of a folded first character apart, a stretch at a
// time: on long lines the nearer form must win wherever the two stand, however far
// apart, and a form found beyond the other must still be found by the next scan.
TEST_F(SearchTest, LiteralScanOnLongLinesFindsTheNearerFormOfTheFirstCharacter) {
    struct Case {
        const char* name;
        int32_t length;
        std::vector<int32_t> lower, upper;  // where 'a' and 'A' stand in a line of 'x'
    };
    const Case cases[] = {
        {"only the other form, far", 9000, {}, {8500}},
        {"near lower, far upper", 9000, {70}, {5000}},
        {"far lower, near upper", 9000, {5000}, {70}},
        {"both past the largest stretch", 20000, {12000, 19999}, {8191, 16384}},
        {"side by side at stretch ends", 9000, {63, 127, 4095, 8190}, {64, 128, 4096, 8191}},
        {"none at all", 9000, {}, {}},
    };
    for (const Case& c : cases) {
        std::string text(size_t(c.length), 'x');
        for (int32_t p : c.lower) text[size_t(p)] = 'a';
        for (int32_t p : c.upper) text[size_t(p)] = 'A';
        // The short second line gives forward scans a match beyond the long one: with no 'a' in
        // the first line they still find {1, 0}. Reverse scans from the first line cannot reach it
        // and fail.
        set_text(text + "\nax");
        for (const uint16_t exact : {uint16_t(0), MODE_EXACT}) {
            current_buffer->modes = exact;
            for (int direction : {DIRECTION_FORWARD, DIRECTION_REVERSE}) {
                // A single character reads the same in both directions, so one element list serves
                // both; the empty second element ends it.
                const PatternElement elements[2] = {PatternElement{ELEMENT_CHAR, {'a'}}, PatternElement{}};
                // Starts at both ends of the line and on either side of each letter. For an 'a' at
                // 70, a forward scan from 70 finds it and one from 71 must go on to the 'A' at
                // 5000 when folding; a reverse scan finds it from 71 but not from 70.
                std::vector<int32_t> starts = {0, c.length};
                for (int32_t p : c.lower) starts.insert(starts.end(), {p, p + 1});
                for (int32_t p : c.upper) starts.insert(starts.end(), {p, p + 1});
                for (int32_t start : starts) {
                    const std::string where_from = std::string(c.name) + (exact ? " exact" : " folded") +
                                                   (direction == DIRECTION_FORWARD ? " forward" : " reverse") +
                                                   " from " + std::to_string(start);
                    ScanPosition expected_point{};
                    int32_t expected_length = 0;
                    const bool expected =
                        reference_scan(elements, direction, at(0, start), expected_point, expected_length);
                    current_window->point_line = line_at(0);
                    current_window->point_offset = start;
                    ASSERT_EQ(find_literal("a", direction, PLACEMENT_END) == TRUE, expected) << where_from;
                    if (!expected) continue;
                    // Compared as line index and offset, so a failure prints places in the text
                    // and not addresses.
                    EXPECT_EQ(where({current_window->point_line, current_window->point_offset}),
                              where(expected_point))
                        << where_from;
                }
            }
        }
    }
}

}  // namespace
