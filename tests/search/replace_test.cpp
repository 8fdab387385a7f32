/*
 * Runs replace-string, query-replace-string and replace_at_point on small buffers and checks what
 * is left behind. Answers are queued as keys on the fake host, the command reads them at its
 * prompts, and the tests then look at the text, the message, point, marks and any unused keys.
 * Larger tests compute the expected result another way, by single replacements or by a model on a
 * plain string. The search pattern, replacement_text and the host's allocation counters are shared
 * state, so the order of setting text, modes, point and keys before a run matters.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "core/command_loop.h"
#include "core/buffer_list.h"
#include "core/window_layout.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "host/fake/fake_host.h"
#include "search/pattern.h"
#include "search/replace.h"
#include "search/search.h"
#include "support/editor_fixture.h"

namespace {

const uint16_t MAGIC = MODE_MAGIC;
const uint16_t EXACT = MODE_EXACT;

// The answers to the prompts end with the meta key; Return is a line end in them.
std::string answers(const std::string& pattern, const std::string& replacement) {
    // Both prompts are always answered. An empty replacement gives two meta keys in a row, and the
    // command takes an empty answer as the old text, so a test that means "nothing" needs
    // replacement_text to be empty beforehand.
    return pattern + "\x1b" + replacement + "\x1b";
}

// Here f tells whether a numeric argument was given and n is its value, which limits the matches
// only when f is set. Start is a (line, offset) pair, and a line one past the last means the end
// of the buffer.
struct ReplaceCase {
    const char* name;
    const char* text;
    uint16_t modes;
    std::pair<int, int> start;
    int f, n;
    std::string typed;
    int status;
    const char* expected;  // every line ends in '\n'
    const char* message;
};

void PrintTo(const ReplaceCase& c, std::ostream* os) { *os << c.name; }

class ReplaceStringTest : public EditorTest, public ::testing::WithParamInterface<ReplaceCase> {};

TEST_P(ReplaceStringTest, ReplacesEveryMatchAfterPoint) {
    const ReplaceCase& c = GetParam();
    set_text(c.text);
    current_buffer->modes = c.modes;
    set_point(c.start.first, c.start.second);
    pc().type(c.typed);
    EXPECT_EQ(replace_string(c.f, c.n), c.status);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(message(), c.message);
    // An empty queue shows that the command read exactly what was typed. Asking for more would
    // have thrown KeyQueueEmpty before this point.
    EXPECT_TRUE(pc().keys.empty());
}

// Two results need a trace. Replacing a* by X in "baab" puts X before the first b and steps over
// it, turns "aa" into X, then puts X before the last b: XbXXb with 3 substitutions, as no match
// starts at the end of the last line. Deleting ^a in "aaa\nab" brings the next a to the line start
// each time, so 3 and 1 make 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplaceStringTest,
    ::testing::Values(
        ReplaceCase{"ALongerWordHoldingTheOldOneIsNotScannedAgain", "cat dog cat", 0, {0, 0}, 0, 1,
                    answers("cat", "cats"), TRUE, "cats dog cats\n", "2 substitutions"},
        ReplaceCase{"NothingFoundIsStillTrue", "abc", 0, {0, 0}, 0, 1, answers("zz", "q"), TRUE, "abc\n",
                    "0 substitutions"},
        ReplaceCase{"ArgumentLimitsTheMatchesVisited", "a a a", 0, {0, 0}, 1, 2, answers("a", "b"), TRUE,
                    "b b a\n", "2 substitutions"},
        ReplaceCase{"ArgumentZeroVisitsNone", "a a a", 0, {0, 0}, 1, 0, answers("a", "b"), TRUE, "a a a\n",
                    "0 substitutions"},
        ReplaceCase{"NegativeArgumentFailsBeforeAsking", "a a", 0, {0, 0}, 1, -1, "", FALSE, "a a\n", ""},
        ReplaceCase{"OnlyAfterPoint", "ab ab ab", 0, {0, 3}, 0, 1, answers("ab", "X"), TRUE, "ab X X\n",
                    "2 substitutions"},
        ReplaceCase{"FromTheEndOfTheBufferTheScanWrapsToTheTop", "ab ab", 0, {1, 0}, 0, 1, answers("ab", "c"),
                    TRUE, "c c\n", "2 substitutions"},
        ReplaceCase{"EmptyReplacementDeletes", "a-b-c", 0, {0, 0}, 0, 1, answers("-", ""), TRUE, "abc\n",
                    "2 substitutions"},
        ReplaceCase{"FoldsCaseWithoutExact", "Cat cAT", 0, {0, 0}, 0, 1, answers("cat", "dog"), TRUE,
                    "dog dog\n", "2 substitutions"},
        ReplaceCase{"ExactDoesNotFold", "Cat cat", EXACT, {0, 0}, 0, 1, answers("cat", "dog"), TRUE,
                    "Cat dog\n", "1 substitutions"},
        ReplaceCase{"ReplacementLineEndSplitsTheLine", "a,b,c", 0, {0, 0}, 0, 1, answers(",", "\r"), TRUE,
                    "a\nb\nc\n", "2 substitutions"},
        ReplaceCase{"PatternLineEndJoinsLines", "a\nb\nc", 0, {0, 0}, 0, 1, answers("\r", " "), TRUE, "a b c\n",
                    "2 substitutions"},
        // Deleting the whole last line leaves point at the end of the buffer, from where
        // a scan would start again at the top.
        ReplaceCase{"PatternEndingInALineEndStopsAfterAMatchOnTheLastLine", "x\nx", 0, {1, 0}, 0, 1,
                    answers("x\r", ""), TRUE, "x\n", "1 substitutions"},
        ReplaceCase{"ReplacementIsLiteralInMagicMode", "a1b2", MAGIC, {0, 0}, 0, 1, answers("[0-9]", "<.*>"),
                    TRUE, "a<.*>b<.*>\n", "2 substitutions"},
        ReplaceCase{"MagicMatchesOfEveryLength", "1 22 333 4444 5", MAGIC, {0, 0}, 0, 1,
                    answers("[0-9][0-9]*", "<>"), TRUE, "<> <> <> <> <>\n", "5 substitutions"},
        ReplaceCase{"MagicLimitInsideALine", "1 22 333 4444", MAGIC, {0, 0}, 1, 3, answers("[0-9]*4*[0-9]", "#"),
                    TRUE, "# # # 4444\n", "3 substitutions"},
        ReplaceCase{"LineStartIsLookedForAfterEachReplacement", "aaa\nab", MAGIC, {0, 0}, 0, 1,
                    answers("^a", ""), TRUE, "\nb\n", "4 substitutions"},
        ReplaceCase{"ClassWithALineEnd", "a\nb c", MAGIC, {0, 0}, 0, 1, answers("[\r ]", "+"), TRUE, "a+b+c\n",
                    "2 substitutions"},
        ReplaceCase{"EmptyMatchesMoveOnOneCharacter", "baab", MAGIC, {0, 0}, 0, 1, answers("a*", "X"), TRUE,
                    "XbXXb\n", "3 substitutions"},
        ReplaceCase{"EmptyMatchesWithAnEmptyReplacementEnd", "bab", MAGIC, {0, 0}, 0, 1, answers("a*", ""),
                    TRUE, "bb\n", "3 substitutions"},
        ReplaceCase{"LineEndsButNotTheLastOne", "ab\ncd", MAGIC, {0, 0}, 0, 1, answers("$", ";"), TRUE,
                    "ab;\ncd\n", "1 substitutions"},
        ReplaceCase{"EmptyMatchAtTheEndOfTheBufferEnds", "ab", MAGIC, {1, 0}, 0, 1, answers("x*", "Q"), TRUE,
                    "ab\nQ\n", "1 substitutions"},
        ReplaceCase{"EmptyPatternWithoutAnOldOne", "ab", 0, {0, 0}, 0, 1, "\x1b", FALSE, "ab\n", ""},
        ReplaceCase{"AbortAtThePattern", "ab", 0, {0, 0}, 0, 1, "a\x07", ABORTED, "ab\n", "[Aborted]"},
        ReplaceCase{"AbortAtTheReplacement", "ab", 0, {0, 0}, 0, 1, "a\x1b" "b\x07", ABORTED, "ab\n", "[Aborted]"},
        ReplaceCase{"BadClassFails", "ab", MAGIC, {0, 0}, 0, 1, "[ab\x1b", FALSE, "ab\n",
                    "%Character class not ended"}),
    [](const auto& info) { return std::string(info.param.name); });

// A run that goes round the buffer never ends; these cases look for exactly that, so
// each has a budget: allocations fail after a generous number (a run that grows the
// text then ends in "Out of memory"), and a run that grows nothing is stopped by the
// alarm instead of holding up the suite.
class RunBudget {
public:
    // The first 20000 allocations succeed and practically all later ones fail. The process has
    // only one alarm, so two budgets must not be alive at once.
    explicit RunBudget(host::FakeHost& pc) {
        pc.skip_allocations = 20000;
        pc.fail_allocations = 1 << 30;
        ::alarm(20);
    }
    // Cancels the alarm only. The allocation failures stay switched on, so the caller has to clear
    // fail_allocations before it allocates again.
    ~RunBudget() { ::alarm(0); }
    // A copy would cancel the shared alarm when it is destroyed, while the run it was set for is
    // still going.
    RunBudget(const RunBudget&) = delete;
    RunBudget& operator=(const RunBudget&) = delete;
};

// The same case is run through each of these. The values 0 to 2 also matter to the random test
// further down, which compares a drawn number with them and uses 3 for mixed answers.
enum RunKind { REPLACE_ALL, QUERY_DO_REST, QUERY_YES };

// The count in substitutions serves twice: as the number expected in the message and as the number
// of 'y' keys typed for QUERY_YES. A wrong value therefore also shows up as a missing or left-over
// key.
struct OnePassCase {
    const char* name;
    const char* text;
    uint16_t modes;
    std::pair<int, int> start;
    int f, n;
    const char* pattern;      // Return for a line end
    const char* replacement;
    const char* expected;
    int substitutions;
};

void PrintTo(const OnePassCase& c, std::ostream* os) { *os << c.name; }

class OnePassTest : public EditorTest, public ::testing::WithParamInterface<std::tuple<OnePassCase, RunKind>> {};

TEST_P(OnePassTest, EndsAtTheEndOfTheBufferWithTheRightCount) {
    const auto& [c, kind] = GetParam();
    set_text(c.text);
    current_buffer->modes = c.modes;
    set_point(c.start.first, c.start.second);
    std::string typed = answers(c.pattern, c.replacement);
    // The '!' answers the first question, so it is used up only if there is at least one match.
    // Every case in the table has one.
    if (kind == QUERY_DO_REST) typed += "!";
    // One 'y' for each expected match. A run that comes round to its own output asks once more,
    // finds no key and throws, so it cannot pass unnoticed.
    if (kind == QUERY_YES) typed += std::string(size_t(c.substitutions), 'y');
    pc().type(typed);
    int status;
    {
        // The inner block ends the budget as soon as the command returns, so the alarm does not
        // run on into the checks.
        RunBudget budget(pc());
        status = kind == REPLACE_ALL ? replace_string(c.f, c.n) : query_replace_string(c.f, c.n);
    }
    // The budget leaves failures armed. They are turned off here because reading the buffer back
    // and building the messages may need memory.
    pc().fail_allocations = 0;
    EXPECT_EQ(status, TRUE);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(message(), std::to_string(c.substitutions) + " substitutions");
    // Every answer was asked for, and no question came after them.
    EXPECT_TRUE(pc().keys.empty());
}

// Combines 12 cases with 3 kinds of run into 36 tests. Most replacements contain the pattern
// again: in "ab\n\n" the match "b\n\n" is replaced by itself, so a run that went back to the top
// after reaching the end would find it over and over instead of stopping at 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, OnePassTest,
    ::testing::Combine(
        ::testing::Values(
            OnePassCase{"TwoLineEndsGrowingBeforeTheEnd", "line one\n\nline two\n\n", 0, {0, 0}, 0, 1, "\r\r",
                        "x\r\r", "line onex\n\nline twox\n\n", 2},
            OnePassCase{"MatchTakingTheLastLineEndPutBack", "ab\n\n", 0, {0, 0}, 0, 1, "b\r\r", "b\r\r",
                        "ab\n\n", 1},
            OnePassCase{"MagicMatchTakingTheLastLineEndPutBack", "ab\n\n", MAGIC, {0, 0}, 0, 1, "b[\r]\r",
                        "b\r\r", "ab\n\n", 1},
            OnePassCase{"MagicClassesOfLineEnds", "line one\n\nline two\n\n", MAGIC, {0, 0}, 0, 1, "[\r][\r]",
                        "x\r\r", "line onex\n\nline twox\n\n", 2},
            OnePassCase{"ReplacementMakesMoreLineEndsAtTheEnd", "a\n\n", 0, {0, 0}, 0, 1, "\r\r", "\r\r\r",
                        "a\n\n\n", 1},
            OnePassCase{"MagicReplacementMakesMoreLineEndsAtTheEnd", "a\n\n", MAGIC, {0, 0}, 0, 1, "a[\r]\r",
                        "a\r\r\r", "a\n\n\n", 1},
            OnePassCase{"TextBeforeTheStartIsNotComeBackTo", "b\n\nab\n\n", 0, {2, 0}, 0, 1, "b\r\r", "b\r\r",
                        "b\n\nab\n\n", 1},
            OnePassCase{"FromTheEndOfTheBufferOnceFromTheTop", "ab\n\n", 0, {2, 0}, 0, 1, "b\r\r", "b\r\r",
                        "ab\n\n", 1},
            OnePassCase{"MatchEndingWithTheLastLineEnd", "ab\nab", 0, {0, 0}, 0, 1, "b\r", "b\r", "ab\nab\n", 2},
            OnePassCase{"LastLineEndAfterALongerLine", "xy\nxy\n", MAGIC, {0, 0}, 0, 1, "y$", "yy\r", "xyy\n\nxyy\n\n",
                        2},
            OnePassCase{"ArgumentStopsBeforeTheEnd", "line one\n\nline two\n\n", 0, {0, 0}, 1, 1, "\r\r", "x\r\r",
                        "line onex\n\nline two\n\n", 1},
            OnePassCase{"ArgumentAboveTheMatches", "ab\n\n", 0, {0, 0}, 1, 5, "b\r\r", "b\r\r", "ab\n\n", 1}),
        ::testing::Values(REPLACE_ALL, QUERY_DO_REST, QUERY_YES)),
    [](const auto& info) {
        // Each case name occurs three times, once for every kind, and GoogleTest needs unique
        // names within a suite. The suffix tells them apart.
        const RunKind kind = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (kind == REPLACE_ALL ? "_Replace" : kind == QUERY_DO_REST ? "_QueryDoRest" : "_QueryYes");
    });

class ReplaceTest : public EditorTest {};
// Where the places that the line store keeps end after a replace-string: the other
// window's point, both windows' marks and the buffer's saved point and mark, each as
// (line, offset).
using Place = std::pair<int, int>;
// The text is a member too, so one comparison covers the buffer and all six places, and a failure
// prints them together.
struct Places {
    Place point, mark, other_point, other_mark, saved_point, saved_mark;
    std::string text;
    bool operator==(const Places&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Place& p) { return os << "(" << p.first << "," << p.second << ")"; }
void PrintTo(const Places& p, std::ostream* os) {
    *os << "point " << p.point << " mark " << p.mark << " other point " << p.other_point << " other mark "
        << p.other_mark << " saved point " << p.saved_point << " saved mark " << p.saved_mark << " text \""
        << p.text << "\"";
}

// Only starting places are given, because the expected ones are worked out by the test. The
// buffer's saved point and mark begin at other_point and mark. A limit of 0 means no argument, so
// an argument of zero cannot be written here.
struct PlacesCase {
    const char* name;
    const char* text;
    uint16_t modes;
    Place start;
    const char* pattern;
    const char* replacement;  // Return for a line end
    Place mark, other_point, other_mark;
    int limit = 0;  // a numeric argument: at most this many matches; 0 for none
};

void PrintTo(const PlacesCase& c, std::ostream* os) { *os << c.name; }

class ReplacePlacesTest : public EditorTest, public ::testing::WithParamInterface<PlacesCase> {
protected:
    // Kept between calls of set_up, which the test makes four times, so that the window is split
    // only the first time.
    Window* other_ = nullptr;

    // Counts lines from the top until it meets the given one. The header gives the number of
    // lines, which is how the end of the buffer is written in these tests. The line must belong to
    // the current buffer: the lines form a ring, and a stale pointer would never be met.
    static int index_of(const Line* line) {
        int i = 0;
        for (const Line* l = current_buffer->header->next; l != line; l = l->next) ++i;
        return i;
    }
    void set_up(const PlacesCase& c) {
        set_text(c.text);
        current_buffer->modes = c.modes;
        if (!other_) {
            ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
            for_each_window([&](Window* w) {
                if (w != current_window) other_ = w;
            });
        }
        // Writes through references, so the same helper fills the fields of a window and of a
        // buffer. It looks the line up by number after set_text, because the places must point at
        // the lines that call made.
        const auto put = [&](Line*& line, int32_t& offset, Place p) {
            line = line_at(p.first);
            offset = p.second;
        };
        set_point(c.start.first, c.start.second);
        put(current_window->mark_line, current_window->mark_offset, c.mark);
        put(other_->point_line, other_->point_offset, c.other_point);
        put(other_->mark_line, other_->mark_offset, c.other_mark);
        // Stale while windows show the buffer, but they must stay on its lines.
        put(current_buffer->point_line, current_buffer->point_offset, c.other_point);
        put(current_buffer->mark_line, current_buffer->mark_offset, c.mark);
    }
    // The values are matched to the members of Places by position, so both lists must keep the
    // same order.
    Places places() const {
        return Places{point(),
                      {index_of(current_window->mark_line), current_window->mark_offset},
                      {index_of(other_->point_line), other_->point_offset},
                      {index_of(other_->mark_line), other_->mark_offset},
                      {index_of(current_buffer->point_line), current_buffer->point_offset},
                      {index_of(current_buffer->mark_line), current_buffer->mark_offset},
                      buffer_text()};
    }
};

TEST_P(ReplacePlacesTest, EndWhereReplacingTheMatchesOneByOneLeavesThem) {
    const PlacesCase& c = GetParam();
    std::string replacement = c.replacement;
    // Typed answers use Return for a line end, but replace_at_point takes the text itself, where a
    // line end is a newline.
    for (char& ch : replacement)
        if (ch == '\r') ch = '\n';

    // The matches one after another, each through replace_at_point.
    set_up(c);
    pc().type(answers(c.pattern, c.replacement));
    // Only the stored pattern and its compiled form are wanted from this run. The text and places
    // it leaves are thrown away by the next set_up.
    ASSERT_EQ(replace_string(FALSE, 1), TRUE);  // sets the pattern up for the scans below
    set_up(c);
    int one_by_one = 0;
    while (c.limit == 0 || one_by_one < c.limit) {
        // Both parts are needed: in MAGIC mode a pattern without special characters is still
        // looked for as plain text. PLACEMENT_START leaves point on the first character of the
        // match, where replace_at_point expects it, as it takes out the characters from point on.
        const bool magic = (c.modes & MODE_MAGIC) && pattern_has_magic;
        const int found = magic ? find_pattern(compiled_pattern, DIRECTION_FORWARD, PLACEMENT_START)
                                : find_literal(search_pattern, DIRECTION_FORWARD, PLACEMENT_START);
        if (found != TRUE) break;
        const bool empty = match_length == 0;
        ASSERT_EQ(replace_at_point(match_length, replacement.c_str(), int32_t(replacement.size())), TRUE);
        ++one_by_one;
        // An empty match would be found again: on past one character, up to the end.
        if (!empty) continue;
        // Looked at before stepping: at the header or at the scan limit there is no further place
        // for a match to start, so the loop has to end there.
        const ScanPosition after{current_window->point_line, current_window->point_offset};
        if (after.line == current_buffer->header || at_scan_limit(after, DIRECTION_FORWARD)) break;
        ASSERT_EQ(forward_character(FALSE, 1), TRUE);
    }
    const Places expected = places();

    // Without a limit this is the plain call, FALSE and 1. A limit of 2 becomes TRUE and 2, as if
    // the user had typed the argument.
    const int f = c.limit ? TRUE : FALSE;
    const int n = c.limit ? c.limit : 1;
    set_up(c);
    pc().type(answers(c.pattern, c.replacement));
    ASSERT_EQ(replace_string(f, n), TRUE);
    EXPECT_EQ(message(), std::to_string(one_by_one) + " substitutions");
    EXPECT_EQ(places(), expected);

    // query-replace-string replaces the rest the same way after '!'.
    set_up(c);
    pc().type(answers(c.pattern, c.replacement) + "!");
    ASSERT_EQ(query_replace_string(f, n), TRUE);
    EXPECT_EQ(message(), std::to_string(one_by_one) + " substitutions");
    // The places must agree with the single replacements, not just with the previous run, so both
    // commands are held to the same rule for moving points and marks.
    EXPECT_EQ(places(), expected);
}

// The places are chosen before, inside, at the edges of and after the matches, since each moves in
// its own way. Many lines hold several matches, so that handling a line in one go has to give the
// same places as handling its matches singly. The cases with a limit stop in the middle of a line
// and check that places behind the last replaced match are moved by the earlier ones only.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReplacePlacesTest,
    ::testing::Values(
        PlacesCase{"Longer", "aXbXcXd", 0, {0, 0}, "X", "YYY", {0, 4}, {0, 2}, {0, 1}},
        PlacesCase{"Empty", "aXbXcXd", 0, {0, 0}, "X", "", {0, 4}, {0, 2}, {0, 6}},
        PlacesCase{"AtTheEndsOfAdjacentMatches", "aXXbXc", 0, {0, 0}, "X", "yy", {0, 2}, {0, 3}, {0, 6}},
        PlacesCase{"InsideMatches", "a--b--c", 0, {0, 0}, "--", "+", {0, 2}, {0, 5}, {0, 7}},
        PlacesCase{"InsideGrowingMatches", "a--b--c", 0, {0, 0}, "--", "+++", {0, 2}, {0, 6}, {0, 3}},
        PlacesCase{"MagicMatchesOfEveryLength", "1 22 333 4", MAGIC, {0, 0}, "[0-9][0-9]*", "##", {0, 3}, {0, 5},
                   {0, 7}},
        PlacesCase{"BeforeTheStartAndOnOtherLines", "aXbX\ncXd", 0, {0, 2}, "X", "", {0, 1}, {1, 1}, {0, 3}},
        PlacesCase{"LineOutgrowsItsRecord", "aXaXaXaXaXaXaXaX", 0, {0, 0}, "X", "YYYYYY", {0, 9}, {0, 16}, {0, 4}},
        PlacesCase{"ShrinkingAfterGrowing", "XXXX--------X--", MAGIC, {0, 0}, "X*-", "abc", {0, 3}, {0, 9}, {0, 14}},
        PlacesCase{"ReplacementWithALineEnd", "aXbXc", 0, {0, 0}, "X", "1\r2", {0, 4}, {0, 2}, {0, 3}},
        PlacesCase{"LineEndsForAdjacentMatches", "aXXbXc", 0, {0, 0}, "X", "\r", {0, 2}, {0, 3}, {0, 6}},
        // A replacement starting with a line end takes a place at the start of a match
        // (when it is all line ends) or inside one over to the next adjacent match.
        PlacesCase{"ALineEndTakesAPlaceOnToTheNextMatch", "a,,b", 0, {0, 0}, ",", "\r", {0, 1}, {0, 1}, {0, 2}},
        PlacesCase{"LineEndsTakeAPlaceAlongARunOfMatches", "a,,,b,c", 0, {0, 0}, ",", "\r\r", {0, 2}, {0, 1},
                   {0, 5}},
        PlacesCase{"ALineEndFirstTakesAPlaceFromInsideAMatch", "a----b--c", 0, {0, 0}, "--", "\r+", {0, 2}, {0, 4},
                   {0, 1}},
        PlacesCase{"MagicMatchesMadeLineEndsOneAfterAnother", "x1223y", MAGIC, {0, 0}, "[0-9]2*", "\r", {0, 1},
                   {0, 2}, {0, 4}},
        PlacesCase{"ATakenPlaceStopsAtTheArgument", "a,,,b", 0, {0, 0}, ",", "\r", {0, 1}, {0, 2}, {0, 3}, 2},
        PlacesCase{"ReplacementEndingInALineEnd", "aXbXcXd", 0, {0, 0}, "X", "y\r", {0, 4}, {0, 5}, {0, 7}},
        PlacesCase{"LineEndsAroundTheReplacement", "a--b--c", 0, {0, 0}, "--", "\r+\r", {0, 5}, {0, 1}, {0, 2}},
        PlacesCase{"LineEndsFromAStartInsideTheLine", "aXbXcX", 0, {0, 2}, "X", "\r\r", {0, 1}, {0, 6}, {0, 3}},
        PlacesCase{"MagicMatchesMadeLines", "1 22 333 4", MAGIC, {0, 0}, "[0-9][0-9]*", "#\r", {0, 3}, {0, 6},
                   {0, 10}},
        PlacesCase{"LineEndsUpToAnArgument", "aXbXcXdXe", 0, {0, 0}, "X", "\r", {0, 5}, {0, 7}, {0, 3}, 2},
        PlacesCase{"ArgumentStopsInsideTheLine", "aXbXcXdXe", 0, {0, 0}, "X", "YYY", {0, 5}, {0, 7}, {0, 8}, 2},
        PlacesCase{"ArgumentStopsInsideTheLineShrinking", "aXXbXXcXXd", 0, {0, 0}, "XX", "", {0, 4}, {0, 8}, {0, 5},
                   2},
        PlacesCase{"ManyMatchesOnOneLine", "aXbxcXXdXexXfXgXhXXXiXjxkXlXmXn", 0, {0, 0}, "x", "YY", {0, 12}, {0, 25},
                   {0, 3}},
        PlacesCase{"ManyMatchesOnOneLineMadeLines", "aXbxcXXdXexXfXgXhXXXiXjxkXlXmXn", 0, {0, 2}, "x", "Y\r", {0, 12},
                   {0, 19}, {0, 6}},
        PlacesCase{"ManyMagicMatchesOnOneLine", "a1b22c333d4e55f6g777h8i99", MAGIC, {0, 0}, "[0-9][0-9]*", "#",
                   {0, 8}, {0, 13}, {0, 21}},
        // The matches inside a line go together, the one that takes its line end alone.
        PlacesCase{"MagicClassWithALineEndOnOneLine", "a,b,,c,\nd,e,", MAGIC, {0, 0}, "[,\r]", "++", {0, 4},
                   {0, 7}, {1, 2}},
        // Empty matches, each followed by a character of its line, go together too.
        PlacesCase{"EmptyMatchesOnOneLine", "baab,abxa\nab", MAGIC, {0, 0}, "a*", "XY", {0, 3}, {0, 5}, {0, 9}},
        PlacesCase{"EmptyMatchesReplacedByNothing", "baab,abxa\nab", MAGIC, {0, 1}, "a*", "", {0, 4}, {0, 2},
                   {1, 1}},
        PlacesCase{"EmptyMatchesUpToAnArgument", "bcdefgh", MAGIC, {0, 0}, "a*", "+", {0, 2}, {0, 4}, {0, 6}, 4},
        PlacesCase{"MagicClassWithALineEndMadeLines", "a,b,,c,\nd,e,", MAGIC, {0, 0}, "[,\r]", "\r", {0, 5},
                   {0, 3}, {1, 1}}),
    [](const auto& info) { return std::string(info.param.name); });

// The mark starts on c at offset 4, behind two matches. Replacing X by YYY adds 2 twice and moves
// it to 8; deleting the X's takes 1 away twice and moves it to 2.
TEST_F(ReplaceTest, AMarkAfterTheMatchesStaysOnItsCharacter) {
    set_text("aXbXcXd");
    current_window->mark_line = line_at(0);
    current_window->mark_offset = 4;
    for (const char* replacement : {"YYY", ""}) {
        pc().type(answers("X", replacement));
        ASSERT_EQ(replace_string(FALSE, 1), TRUE);
        EXPECT_EQ(line_at(0)->char_at(current_window->mark_offset), 'c') << buffer_text();
        // Prepares the next round. The text was changed, and the mark has to be placed on the new
        // first line before the command runs again.
        set_text("aXbXcXd");
        current_window->mark_line = line_at(0);
        current_window->mark_offset = 4;
    }
}


TEST_F(ReplaceTest, ViewModeRefusesBeforeAsking) {
    set_text("a");
    current_buffer->modes = MODE_VIEW;
    pc().type("a\x1b");
    EXPECT_EQ(replace_string(0, 1), FALSE);
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    // Both typed keys are still queued, so the refusal came before the first prompt read anything.
    EXPECT_EQ(pc().keys.size(), 2u);
}

TEST_F(ReplaceTest, PromptsOfferTheOldTextsAndAnEmptyAnswerKeepsThem) {
    set_text("a% a%");
    pc().type(answers("a%", "b"));
    ASSERT_EQ(replace_string(0, 1), TRUE);
    EXPECT_EQ(buffer_text(), "b b\n");

    set_text("a% a%");
    // No key is queued, so the prompt's first read throws. This stops the command in the middle
    // and leaves the prompt on the message line, where it can be checked.
    EXPECT_THROW(replace_string(0, 1), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "Replace [a%]<META>:");
    // The empty answer accepts the old pattern, so the command gets as far as the second prompt
    // before it runs out of keys.
    pc().type("\x1b");
    EXPECT_THROW(query_replace_string(0, 1), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "with [b]<META>:");

    // Both empty answers: the old pattern and the old replacement.
    pc().keys.clear();
    pc().type("\x1b\x1b");
    // The interrupted runs changed nothing, so the text is still "a% a%" and needs no new
    // set_text.
    EXPECT_EQ(replace_string(0, 1), TRUE);
    EXPECT_EQ(buffer_text(), "b b\n");
    EXPECT_STREQ(replacement_text, "b");
}

TEST_F(ReplaceTest, PointEndsAfterTheLastReplacement) {
    set_text("xa\nya\nz");
    pc().type(answers("a", "bcd"));
    ASSERT_EQ(replace_string(0, 1), TRUE);
    // The last match is on the second line: "ya" becomes "ybcd", and point stands behind its d at
    // offset 4. The line without a match does not draw point further.
    EXPECT_EQ(point(), std::make_pair(1, 4));
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, BUFFER_CHANGED);
}

// Each case runs query-replace-string with the prompts' answers and then the answers to
// its questions, which must all be used.
struct QueryCase {
    // The typed keys hold both prompt answers and then one key for each question. Beeps counts the
    // refused keys, and message is the last text shown, either the count or the abort notice.
    const char* name;
    const char* text;
    int f, n;
    std::string typed;
    int status;
    const char* expected;
    std::pair<int, int> end;
    const char* message;
    int beeps;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class QueryReplaceTest : public EditorTest, public ::testing::WithParamInterface<QueryCase> {};

TEST_P(QueryReplaceTest, AnswersDecide) {
    const QueryCase& c = GetParam();
    set_text(c.text);
    pc().type(c.typed);
    EXPECT_EQ(query_replace_string(c.f, c.n), c.status);
    EXPECT_EQ(buffer_text(), c.expected);
    // Tells the two ways of giving up apart: Control-G leaves point on the match being asked
    // about, while a period brings it back to where the command began.
    EXPECT_EQ(point(), c.end);
    EXPECT_EQ(message(), c.message);
    EXPECT_EQ(pc().beeps, c.beeps);
    EXPECT_TRUE(pc().keys.empty());
}

// An undo takes back the last replacement, lowers the count and asks about that match again. With
// "yunn" on "a a", y replaces the first a, u restores it, and the two n's refuse both, leaving 0
// substitutions. Only one step is kept, so a second u beeps. An extended key arrives as NUL and a
// scan code; the scan code '!' must be swallowed with it, or it would replace the rest.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryReplaceTest,
    ::testing::Values(
        QueryCase{"YesNoAndDoTheRest", "a a a a", 0, 1, answers("a", "b") + "yn!", TRUE, "b a b b\n", {0, 7},
                  "3 substitutions", 0},
        QueryCase{"SpaceIsYes", "a a", 0, 1, answers("a", "b") + " n", TRUE, "b a\n", {0, 3},
                  "1 substitutions", 0},
        QueryCase{"AbortLeavesPointOnTheMatch", "xa a", 0, 1, answers("a", "b") + "y\x07", FALSE, "xb a\n",
                  {0, 3}, "Aborted!", 0},
        QueryCase{"AbortBackReturnsToTheFirstPoint", "xa a", 0, 1, answers("a", "b") + "y.", FALSE, "xb a\n",
                  {0, 0}, "Aborted!", 0},
        QueryCase{"ArgumentLimitsTheQuestions", "a a a a a", 1, 3, answers("a", "b") + "nnn", TRUE,
                  "a a a a a\n", {0, 5}, "0 substitutions", 0},
        QueryCase{"UndoRestoresAndAsksAgain", "a a", 0, 1, answers("a", "bb") + "yunn", TRUE, "a a\n", {0, 3},
                  "0 substitutions", 0},
        QueryCase{"UndoThenYesAgain", "ab ab", 0, 1, answers("ab", "xyz") + "yuyy", TRUE, "xyz xyz\n", {0, 7},
                  "2 substitutions", 0},
        QueryCase{"ASecondUndoBeeps", "a a", 0, 1, answers("a", "b") + "yuu\x07", FALSE,
                  "a a\n", {0, 0}, "Aborted!", 1},
        QueryCase{"UndoAfterANoUndoesTheYes", "a a a", 0, 1, answers("a", "b") + "ynu\x07", FALSE, "a a a\n",
                  {0, 0}, "Aborted!", 0},
        QueryCase{"UndoBeforeAnyReplacementBeeps", "a", 0, 1, answers("a", "b") + "uy", TRUE, "b\n", {0, 1},
                  "1 substitutions", 1},
        QueryCase{"UpperCaseIsNoAnswer", "a", 0, 1, answers("a", "b") + "YNy", TRUE, "b\n", {0, 1},
                  "1 substitutions", 2},
        QueryCase{"HelpDoesNotBeep", "a", 0, 1, answers("a", "b") + "?n", TRUE, "a\n", {0, 1},
                  "0 substitutions", 0},
        QueryCase{"AnExtendedKeyIsNoAnswerNorIsItsScanCode", "a a", 0, 1,
                  answers("a", "b") + std::string("\0!", 2) + "nn", TRUE, "a a\n", {0, 3}, "0 substitutions", 1},
        QueryCase{"UndoAcrossLineEnds", "ab\ncab\nc", 0, 1, answers("b\rc", "X\rY") + "yu\x07", FALSE,
                  "ab\ncab\nc\n", {0, 1}, "Aborted!", 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(QueryReplaceTest, MagicEmptyMatchesAskOncePerPlace) {
    set_text("ab");
    current_buffer->modes = MODE_MAGIC;
    pc().type(answers("x*", "-") + "yyy");
    EXPECT_EQ(query_replace_string(0, 1), TRUE);
    EXPECT_EQ(buffer_text(), "-a-b\n");
    EXPECT_EQ(message(), "2 substitutions");
    // Three answers are typed but only two are asked for: one before a and one before b. No empty
    // match is offered at the end of the last line, so one key stays in the queue.
    EXPECT_EQ(pc().keys.size(), 1u);
}

TEST_F(QueryReplaceTest, QuestionShowsBothTextsOnceEachAndCutsLongOnes) {
    set_text("50% 50%");
    pc().type(answers("50%", "%"));
    EXPECT_THROW(query_replace_string(0, 1), host::KeyQueueEmpty);
    // The percent signs must come out as they are. If the texts were used as a format, or
    // formatted a second time, they would be changed or lost.
    EXPECT_EQ(message(), "Replace '50%' with '%'?");

    set_text(std::string(40, 'p'));
    pc().keys.clear();
    pc().type(answers(std::string(40, 'p'), std::string(38, 'q')));
    EXPECT_THROW(query_replace_string(0, 1), host::KeyQueueEmpty);
    // A pattern of 40 characters is cut to 39 and a '$'. With the words around it that makes 57
    // characters, and since the whole question is cut at 79, only 22 of the q's are seen.
    EXPECT_EQ(message(), ("Replace '" + std::string(39, 'p') + "$' with '" + std::string(38, 'q')).substr(0, 79));
    set_text("p");
    pc().keys.clear();
    pc().type(answers("p", std::string(39, 'q')));
    EXPECT_THROW(query_replace_string(0, 1), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "Replace 'p' with '" + std::string(39, 'q') + "$'?");

}

TEST_F(QueryReplaceTest, HelpLineAfterANonAnswer) {
    set_text("a");
    pc().type(answers("a", "b") + "Y");
    // The capital Y is refused and answered with the help line. The next read then finds no key
    // and throws, so this line is still on show for the check.
    EXPECT_THROW(query_replace_string(0, 1), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "(Y)es, (N)o, (!)Do rest, (U)ndo last, (^G)Abort, (.)Abort back, (?)Help:");
}

TEST_F(QueryReplaceTest, AbortBackFindsTheFirstPointAfterItsLineWasReplaced) {
    // The first replacement outgrows the line's record, and the second splits the line.
    set_text("k aaaa");
    set_point(0, 1);
    // After the first y the line is "k " with twenty b's and the rest "aaa" follows on the next
    // line. The second y splits that one too, and the period must find its way back to (0, 1)
    // although the record that place was in has been exchanged.
    pc().type(answers("a", std::string(20, 'b') + "\r") + "yy.");
    EXPECT_EQ(query_replace_string(0, 1), FALSE);
    EXPECT_EQ(buffer_text(), "k " + std::string(20, 'b') + "\n" + std::string(20, 'b') + "\naa\n");
    EXPECT_EQ(point(), std::make_pair(0, 1));
}

TEST_F(ReplaceTest, RunningOutOfMemoryChangesNothing) {
    // A full line: the replacement needs a larger record.
    const std::string full(16, 'a');
    set_text(full);
    // Set after set_text, so that the failure falls on the replacement and not on building the
    // text. One character becomes two, which makes 17 where the record has room for 16.
    pc().fail_allocations = 1;
    EXPECT_EQ(replace_at_point(1, "bb", 2), FALSE);
    EXPECT_EQ(buffer_text(), full + "\n");
    EXPECT_EQ(message(), "%Out of memory while inserting");

    // The first run goes in, the line end cannot: the run is taken out again.
    set_text("abc");
    pc().fail_allocations = 1;
    // The x fits into the line, but the newline needs a new line record, and that allocation is
    // the one to fail. Leaving the x behind would give a half-done replacement.
    EXPECT_EQ(replace_at_point(1, "x\ny", 3), FALSE);
    EXPECT_EQ(buffer_text(), "abc\n");
    EXPECT_EQ(point(), std::make_pair(0, 0));

    // The whole-line replacement of replace-string makes its room in one step.
    set_text(full);
    pc().type(answers("a", "bc"));
    pc().fail_allocations = 1;
    // Sixteen matches on the line share the one failure. The text must come back whole, with not
    // even the first a replaced.
    EXPECT_EQ(replace_string(0, 1), FALSE);
    EXPECT_EQ(buffer_text(), full + "\n");
    EXPECT_EQ(message(), "%Out of memory while inserting");
}

TEST_F(ReplaceTest, ReplaceAtPointKeepsEveryByteOfTheText) {
    set_text("abc");
    set_point(0, 1);
    // The length is passed separately, because the NUL in the middle would end the text if it were
    // measured as a C string. The temporary string lives until the call returns.
    ASSERT_EQ(replace_at_point(1, std::string("x\0y", 3).c_str(), 3), TRUE);
    // The expected string needs its length for the same reason: six bytes, with the NUL third and
    // the final line end last.
    EXPECT_EQ(buffer_text(), std::string("ax\0yc\n", 6));
    EXPECT_EQ(point(), std::make_pair(0, 4));
}

TEST_F(QueryReplaceTest, WithoutACopyOfTheMatchThereIsNoUndo) {
    set_text("a a");
    pc().type(answers("a", "b") + "yu\x07");
    // The copy for match_text succeeds, the one kept for the undo does not.
    pc().skip_allocations = 1;
    pc().fail_allocations = 1;
    // Missing memory for the undo copy does not stop the replacement: the y still turns the first
    // a into b. Only the u is refused with a beep, and Control-G then ends the command.
    EXPECT_EQ(query_replace_string(0, 1), FALSE);
    EXPECT_EQ(buffer_text(), "b a\n");
    EXPECT_EQ(pc().beeps, 1);
    EXPECT_STREQ(match_text, "a");
}

TEST_F(ReplaceTest, ManyMatchesOnOneLongLine) {
    // 200000 matches on a line of 400000 characters, replaced growing and shrinking.
    // Moving the line's tail once per match would copy some 40 GB and run far past
    // the test's time limit; the results are checked here, not the time.
    std::string text;
    for (int i = 0; i < 200000; ++i) text += "ab";
    set_text(text);
    pc().type(answers("a", "xyz"));
    ASSERT_EQ(replace_string(0, 1), TRUE);
    EXPECT_EQ(message(), "200000 substitutions");
    // Each "ab" has become "xyzb", so 400000 characters have grown to 800000.
    EXPECT_EQ(line_at(0)->length, 800000);
    // The first run left point behind its last replacement, near the end of the line. The second
    // run has to start at the top to meet every match.
    set_point(0, 0);
    pc().type(answers("xyzb", "-"));
    ASSERT_EQ(replace_string(0, 1), TRUE);
    EXPECT_EQ(buffer_text(), std::string(200000, '-') + "\n");
}

// The matches of both forms of a letter spread over a long line, near and far apart,
// replaced by texts of every kind: the line ends as replacing them one by one from the
// left leaves it.
TEST_F(ReplaceTest, ManyMatchesOfBothFormsOnALongLine) {
    std::minstd_rand random(2027);
    std::string text;
    while (text.size() < 300000) {
        // Mostly short gaps, now and then one longer than any stretch the scan takes.
        const size_t gap = random() % 8 == 0 ? 4000 + random() % 9000 : random() % 70;
        // The gap comes before each letter, so the text always ends with a match. One gap in eight
        // is between 4000 and 12999 characters, the others are below 70 and can be 0, which puts
        // two matches side by side.
        text.append(gap, 'x');
        text += random() % 3 == 0 ? 'A' : 'a';
    }
    // Covers a replacement of the same length, an empty one, a longer one, and line ends after,
    // instead of and around the text.
    for (const std::string replacement : {"4", "", "4444444", "4\n", "\n", "\n4\n"}) {
        std::string expected;
        // One pass from the left over the old text is enough as a model. Both letters are
        // replaced, because the search folds case when EXACT is off.
        for (char c : text) expected += c == 'a' || c == 'A' ? replacement : std::string(1, c);
        set_text(text);
        std::string typed = replacement;
        for (char& c : typed)
            if (c == '\n') c = '\r';
        replacement_text[0] = '\0';  // an empty answer would keep the last one
        pc().type(answers("a", typed));
        ASSERT_EQ(replace_string(0, 1), TRUE);
        EXPECT_EQ(message(), std::to_string(std::count(text.begin(), text.end(), 'a') +
                                            std::count(text.begin(), text.end(), 'A')) +
                                 " substitutions");
        // Compares with EXPECT_TRUE, so a failure names the replacement and does not print two
        // texts of 300000 characters or more.
        EXPECT_TRUE(buffer_text() == expected + "\n") << "replacement " << ::testing::PrintToString(replacement);
    }
}

// A MAGIC scan sets up nothing on the heap for a match found soon: replacing
// thousands of matches, on short lines or all on one long line, takes a few blocks at
// the most, not one or more for every match.
TEST_F(ReplaceTest, MagicMatchesTakeNoHeapBlockEach) {
    std::string lines;
    std::string one_line;
    std::string replaced_lines;
    std::string replaced_line;
    for (int i = 0; i < 3000; ++i) {
        // The match runs from the a to the first z, so "xa-y0z w" becomes "xX w". The counter
        // inside gives the matches different lengths.
        lines += "xa-y" + std::to_string(i) + "z w\n";
        one_line += "xa-y" + std::to_string(i) + "z w ";
        replaced_lines += "xX w\n";
        replaced_line += "xX w ";
    }
    const std::pair<std::string, std::string> cases[] = {{lines, replaced_lines},
                                                         {one_line + "\n", replaced_line + "\n"}};
    for (const auto& [text, expected] : cases) {
        // The final newline is left out here, as buffer_text ends every line with one, the last
        // included.
        set_text(text.substr(0, text.size() - 1));
        current_buffer->modes = MODE_MAGIC;
        pc().type(answers("a[^z]*z", "X"));
        constexpr int PLENTY = 1000000;
        // Used as a counter: each allocation lowers skip_allocations by one, and the number is far
        // too large to run out, so the difference after the run is the number of blocks taken. It
        // is set after typing, and so counts only what the command itself uses.
        pc().skip_allocations = PLENTY;
        ASSERT_EQ(replace_string(0, 1), TRUE);
        const int taken = PLENTY - pc().skip_allocations;
        pc().skip_allocations = 0;
        EXPECT_EQ(message(), "3000 substitutions");
        EXPECT_TRUE(buffer_text() == expected);
        // The limit covers the whole command, prompts included. A single block for each match
        // would already make 3000.
        EXPECT_LE(taken, 4) << (text == lines ? "short lines" : "one line");
    }
}

// Replace runs on small random texts checked against a model on a plain string: the
// matches after the start, found left to right in the old text only (never in a
// replacement), none starting at the last line end, the run ending after a match that
// leaves point at the end of the buffer, after a match on the last line when the
// pattern ends with a line end, or when the matches visited reach the argument; 'n'
// moves on one character. Literal patterns, the same as MAGIC classes, and with
// closures that match nothing in between.
struct ModelRun {
    std::string text;
    int substitutions = 0;
    // Counts the replies read and is the index of the next one, so the test can tell how many keys
    // should be left over.
    size_t answers_used = 0;
};

// Walks the old text from start and builds the new text beside it. Since at only moves through the
// old text, a replacement is never searched. The text must end in a newline and the pattern must
// not be empty. A negative limit means none, and null replies mean that every match is replaced.
ModelRun replace_in_model(const std::string& text, size_t start, const std::string& pattern,
                          const std::string& replacement, int limit, const std::string* replies) {
    ModelRun run{text.substr(0, start)};
    size_t at = start;
    int visited = 0;
    bool on_last_line = false;
    const bool ends_with_newline = pattern.back() == '\n';
    for (;;) {
        // Tested before looking further. In "x\nx\n" a match of "x\n" at 2 lies on the last line,
        // so the run ends after it.
        if (ends_with_newline && on_last_line) break;
        if (limit >= 0 && visited >= limit) break;
        size_t found = std::string::npos;
        // The second condition keeps a match from starting on the last line end, though one that
        // starts earlier may take it in.
        for (size_t i = at; i + pattern.size() <= text.size() && i + 1 < text.size(); ++i)
            if (text.compare(i, pattern.size(), pattern) == 0) {
                found = i;
                break;
            }
        if (found == std::string::npos) break;
        ++visited;
        // True when the first newline at or after the match's start is the text's last character.
        // It is taken from the start of the match, so a match that begins on an earlier line and
        // reaches the last one does not count.
        on_last_line = text.find('\n', found) == text.size() - 1;
        run.text += text.substr(at, found - at);
        if (replies && (*replies)[run.answers_used++] == 'n') {
            run.text += text[found];
            // A refused match is passed by one character, not by its length, so overlapping
            // matches are offered as well: after 'n' at 0, "aa" in "aaa" is found again at 1.
            at = found + 1;
        } else {
            run.text += replacement;
            at = found + pattern.size();
            ++run.substitutions;
        }
        if (at == text.size()) break;
    }
    return {run.text + text.substr(at), run.substitutions, run.answers_used};
}

TEST_F(ReplaceTest, RandomRunsAgreeWithAPlainStringModel) {
    std::minstd_rand random(12345);
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const auto piece = [&](int length) {
        std::string s;
        // Draws a half of the time, and b and the line end a quarter each. With so few different
        // characters, matches, overlaps and runs of empty lines come up often.
        for (int i = 0; i < length; ++i) s += "aab\n"[pick(4)];
        return s;
    };
    const auto typed_form = [](std::string s) {
        for (char& c : s)
            if (c == '\n') c = '\r';
        return s;
    };
    int compared = 0;
    for (int round = 0; round < 4000 && !HasFailure(); ++round) {
        std::string text = piece(1 + pick(8));
        if (text.back() != '\n') text += '\n';
        const std::string pattern = piece(1 + pick(3));
        const std::string replacement = piece(pick(4));
        const int kind = pick(4);  // REPLACE_ALL, QUERY_DO_REST, QUERY_YES, or random 'y' and 'n'
        const bool answering = kind == 3;
        // Half the rounds have no limit; the others get 0 to 3, so an argument that allows no
        // match at all is tried too.
        const int limit = pick(2) ? -1 : pick(4);
        const int magic = pick(3);  // literal, classes, classes after closures

        set_text(text);
        current_buffer->modes = magic ? MODE_MAGIC : 0;
        // Point somewhere in the text, or at the end of the buffer, from where the run
        // goes over the whole text.
        const bool at_end = pick(5) == 0;
        // A run from the end of the buffer goes over the whole text once, so the model simply
        // starts at 0.
        const size_t start = at_end ? 0 : size_t(pick(int(text.size())));
        int line = 0;
        size_t line_start = 0;
        // Turns the index into a line and an offset: in "ab\na\n" index 4 passes one newline, the
        // line starts at 3, and the place is (1, 1). For the end of the buffer all newlines are
        // counted, which gives the line after the last.
        for (size_t i = 0; i < (at_end ? text.size() : start); ++i) {
            if (text[i] != '\n') continue;
            ++line;
            line_start = i + 1;
        }
        set_point(line, at_end ? 0 : int(start - line_start));
        std::string replies;
        // Twenty replies are more than enough: the text has at most 9 characters, every visited
        // match moves on by at least one, and none starts on the final line end.
        for (int i = 0; i < 20; ++i) replies += pick(2) ? 'y' : 'n';
        const ModelRun expected =
            replace_in_model(text, start, pattern, replacement, limit, answering ? &replies : nullptr);
        // Deleting the line end of a last line that keeps text fails: not modelled.
        if (expected.text.back() != '\n') continue;

        std::string typed_pattern = typed_form(pattern);
        if (magic) {
            typed_pattern.clear();
            // Gives every character a class of its own, so the pattern means the same as the
            // literal one. With magic 2, "a\n" becomes x*[a]x*[Return]; the texts have no x, so
            // those closures match nothing.
            for (char c : typed_form(pattern)) typed_pattern += std::string(magic == 2 ? "x*[" : "[") + c + "]";
        }
        replacement_text[0] = '\0';
        std::string typed = answers(typed_pattern, typed_form(replacement));
        // With no match there is no question, and a typed '!' would stay in the queue and fail the
        // check on left-over keys.
        if (kind == QUERY_DO_REST && expected.substitutions > 0) typed += "!";
        if (kind == QUERY_YES) typed += std::string(size_t(expected.substitutions), 'y');
        if (answering) typed += replies;
        pc().type(typed);
        int status;
        {
            RunBudget budget(pc());
            const int f = limit >= 0 ? TRUE : FALSE;
            const int n = limit >= 0 ? limit : 1;
            status = kind == REPLACE_ALL ? replace_string(f, n) : query_replace_string(f, n);
        }
        // The failures armed by the budget would otherwise hit the checks below and the set_text
        // of the next round.
        pc().fail_allocations = 0;
        const std::string run = ::testing::PrintToString(text) + " from " + std::to_string(start) + ", " +
                                ::testing::PrintToString(typed);
        EXPECT_EQ(status, TRUE) << run;
        EXPECT_EQ(buffer_text(), expected.text) << run;
        EXPECT_EQ(message(), std::to_string(expected.substitutions) + " substitutions") << run;
        // With mixed answers all twenty replies were typed, so the number left tells whether the
        // command asked exactly as often as the model did.
        EXPECT_EQ(pc().keys.size(), answering ? replies.size() - expected.answers_used : 0u) << run;
        // Unused replies must go, or the next round's first prompt would read them as its pattern.
        pc().keys.clear();
        ++compared;
    }
    // Some rounds are skipped above. This bound fails the test if so many were left out that
    // little was compared.
    EXPECT_GT(compared, 3500);
}

}  // namespace
