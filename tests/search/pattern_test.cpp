/*
 * Checks the MAGIC pattern compiler and the scans that run on its output. A pattern is stored by
 * set_search_pattern, compile_pattern builds a forward and a reversed element array from it, and
 * the tests either read those arrays or scan with them. Results come back through shared globals:
 * match_length, match_text and the point of current_window. The bulk tests hold each scan against
 * reference_match, tried at one position after another. Modes, pattern and point must be set
 * before a scan, and find_pattern also needs a compile first, since it takes the finished
 * elements.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "core/modes.h"
#include "core/status.h"
#include "host/fake/fake_host.h"
#include "search/pattern.h"
#include "search/search.h"
#include "support/editor_fixture.h"
#include "support/reference_matcher.h"

namespace {

// The elements of an array as words: a character as itself ("NL" for a newline), ANY,
// CLASS, NOT, BOL, EOL; a closure adds '*'.
std::string describe(const PatternElement* elements) {
    std::string out;
    // No length is passed, so the walk relies on the ELEMENT_END entry that closes the array. An
    // emptied pattern has that entry first and gives an empty string.
    for (const PatternElement* e = elements; e->kind != ELEMENT_END; ++e) {
        if (!out.empty()) out += ' ';
        // The low byte of kind holds the sort of element and the closure flag lies above it. The
        // mask lets a repeated character take the same case as a single one.
        switch (e->kind & 0xFF) {
            case ELEMENT_CHAR:
                if (e->value.character == '\n') out += "NL";
                else out += char(e->value.character);
                break;
            case ELEMENT_ANY: out += "ANY"; break;
            case ELEMENT_CLASS: out += "CLASS"; break;
            case ELEMENT_NOT_CLASS: out += "NOT"; break;
            case ELEMENT_LINE_START: out += "BOL"; break;
            case ELEMENT_LINE_END: out += "EOL"; break;
            default: out += "?"; break;
        }
        // The star is added without a space, which keeps two results apart: "a* *" is a repeated a
        // followed by a literal star, while "**" is one literal star that repeats.
        if (e->kind & ELEMENT_CLOSURE) out += '*';
    }
    return out;
}

// Asks class_has_char about all 256 byte values in turn, so the result is in byte order whatever
// order the class was written in: "[a-]" gives "-a". For a negated class the map holds the
// characters as listed, so "[^abc]" gives "abc" and the negation shows only in the element's kind.
std::string members(const uint8_t* map) {
    std::string out;
    for (int c = 0; c < 256; ++c)
        if (class_has_char(c, map)) out += char(c);
    return out;
}

// Turns MAGIC on for the current buffer after the base fixture has set up. Tests that change the
// modes write the whole value, so they must include MODE_MAGIC again.
class PatternTest : public EditorTest {
protected:
    void SetUp() override {
        EditorTest::SetUp();
        current_buffer->modes = MODE_MAGIC;
    }
    // Takes the same way in as the editor, through the global search_pattern, and returns the
    // status of compile_pattern. The text is passed as a C string, so a pattern cannot hold a NUL.
    int compile(const std::string& pattern) {
        set_search_pattern(pattern.c_str());
        return compile_pattern();
    }
};

TEST_F(PatternTest, CompilerRules) {
    struct Case {
        const char* pattern;
        const char* elements;
        // The expected pattern_has_magic. An escape sets it even when only plain characters come
        // out, as in \.\\\* which compiles to three literals: the stored text then differs from
        // the text to be matched. A single final backslash leaves it 0.
        int magic;
    };
    const Case cases[] = {
        {"a**", "a* *", 1},        // a closure cannot repeat
        {"*a", "* a", 0},          // nothing to repeat at the start
        {"^*", "BOL *", 1},        // nor after a line start
        {"a\n*", "a NL *", 0},     // nor after a newline
        {"a^b$c", "a ^ b $ c", 0}, // anchors only at the ends
        {"^ab$", "BOL a b EOL", 1},
        {"$", "EOL", 1},
        {"a\\", "a \\", 0},        // a final backslash is a backslash
        {"\\.\\\\\\*", ". \\ *", 1},
        {"\\**", "**", 1},         // an escaped star can repeat
        {"\\\n*", "NL *", 1},      // an escaped newline cannot
        {".*x", "ANY* x", 1},
        {"[ab]*[^c]", "CLASS* NOT", 1},
        {"\xe4*", "\xe4*", 1},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(compile(c.pattern), TRUE) << c.pattern;
        EXPECT_EQ(describe(compiled_pattern), c.elements) << c.pattern;
        EXPECT_EQ(pattern_has_magic, c.magic) << c.pattern;
    }
    ASSERT_EQ(compile("^a.[x]*$"), TRUE);
    // The mirrored array swaps the order of the elements, but each closure flag stays with its own
    // element: CLASS* is fourth forward and second here.
    EXPECT_EQ(describe(compiled_pattern_reversed), "EOL CLASS* ANY a BOL");
    // Compares pointers, not contents. Both arrays share one map for each class, so a map must be
    // freed through one of them only.
    EXPECT_EQ(compiled_pattern_reversed[1].value.map, compiled_pattern[3].value.map);
}

TEST_F(PatternTest, ClassMembers) {
    struct Case {
        std::string pattern;
        uint16_t kind;
        std::string members;
    };
    // Built by a loop from 1, because byte 0 ends a pattern and so cannot be listed in a class. A
    // map with the bit for 0 set would make members return one character more than this.
    std::string all_but_nul;
    for (int c = 1; c < 256; ++c) all_but_nul += char(c);
    // A range's end can start the next range: "[a-c-e]" runs a to c, then c to e, giving abcde. In
    // "[z-a]" the first character is kept and the downward range adds nothing, so only z is left.
    // A dash that is first, last or escaped stands for itself.
    const Case cases[] = {
        {"[a-]", ELEMENT_CLASS, "-a"},
        {"[z-a]", ELEMENT_CLASS, "z"},
        {"[a-c-e]", ELEMENT_CLASS, "abcde"},
        {"[\\]]", ELEMENT_CLASS, "]"},
        {"[-a]", ELEMENT_CLASS, "-a"},
        {"[a\\-z]", ELEMENT_CLASS, "-az"},
        {"[\\^x]", ELEMENT_CLASS, "^x"},
        {"[^abc]", ELEMENT_NOT_CLASS, "abc"},
        {"[a-\\]", ELEMENT_CLASS, "a"},  // a range end is literal, and below 'a' adds nothing
        {"[\xfd-\xff]", ELEMENT_CLASS, "\xfd\xfe\xff"},
        {"[\x01-\xff]", ELEMENT_CLASS, all_but_nul},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(compile(c.pattern), TRUE) << c.pattern;
        EXPECT_EQ(compiled_pattern[0].kind, c.kind) << c.pattern;
        EXPECT_EQ(members(compiled_pattern[0].value.map), c.members) << c.pattern;
        // The end marker directly after the class shows that no character of the class text leaked
        // out as an element of its own.
        EXPECT_EQ(compiled_pattern[1].kind, ELEMENT_END) << c.pattern;
    }
}

TEST_F(PatternTest, FailedCompilesFreeEveryMapOnceAndReadNothingPastThePattern) {
    struct Case {
        const char* pattern;
        const char* message;
    };
    const Case cases[] = {
        {"[", "%Character class not ended"},      {"[^", "%Character class not ended"},
        {"[\\", "%Character class not ended"},    {"[a\\", "%Character class not ended"},
        {"[a-", "%Character class not ended"},    {"[abc", "%Character class not ended"},
        {"x[a][b-c]*[d", "%Character class not ended"},
        {"[]", "%No characters in character class"}, {"[^]", "%No characters in character class"},
        {"[a][]]", "%No characters in character class"},
    };
    for (const Case& c : cases) {
        // Each case must come back to this count. The hardest is "x[a][b-c]*[d", where two classes
        // already own their maps when the third fails, so both have to be released on the way out.
        const long live = pc().live_allocations;
        // Text after the terminator that would close the class if it were read.
        std::memset(search_pattern, 0, sizeof search_pattern);
        const size_t n = std::strlen(c.pattern);
        // Copied by hand so that the bytes behind the terminator are known. For "[a-" the array
        // holds [ a - NUL a ] ]: a compiler that took the NUL as the range's end, or stepped over
        // it, would meet a closing bracket and report success instead of the error.
        std::memcpy(search_pattern, c.pattern, n);
        std::memcpy(search_pattern + n + 1, "a]]", 3);
        EXPECT_EQ(compile_pattern(), FALSE) << c.pattern;
        EXPECT_EQ(message(), c.message) << c.pattern;
        EXPECT_TRUE(compiled_pattern_empty()) << c.pattern;
        // The reversed array points to the same maps, so it has to be emptied along with the
        // forward one. Otherwise a backward scan would read maps that were already freed.
        EXPECT_EQ(compiled_pattern_reversed[0].kind, ELEMENT_END) << c.pattern;
        EXPECT_EQ(pc().live_allocations, live) << c.pattern;
        clear_compiled_pattern();  // safe again: nothing is freed twice
        EXPECT_EQ(pc().live_allocations, live) << c.pattern;
        EXPECT_STREQ(search_pattern, c.pattern);
    }
}

TEST_F(PatternTest, NoMemoryForAClassMap) {
    const long live = pc().live_allocations;
    set_search_pattern("[a][b]");
    // Lets the map for [a] through and makes the one for [b] fail, so the failure comes when the
    // pattern is half built and one map is already owned.
    pc().skip_allocations = 1;
    pc().fail_allocations = 1;
    EXPECT_EQ(compile_pattern(), FALSE);
    EXPECT_EQ(message(), "%Out of memory");
    EXPECT_TRUE(compiled_pattern_empty());
    EXPECT_EQ(pc().live_allocations, live);
    // The single failure is used up, and the failed attempt left the pattern text in place, so the
    // same call now succeeds without setting the pattern again.
    ASSERT_EQ(compile_pattern(), TRUE);
    // Two classes cost two blocks, not four, because the reversed array borrows the maps of the
    // forward one.
    EXPECT_EQ(pc().live_allocations, live + 2);
    clear_compiled_pattern();
    EXPECT_EQ(pc().live_allocations, live);
}

// Places are (line, offset) pairs counted from 0, and a line number equal to the count of lines
// means the end of the buffer. A forward match leaves point behind its last character, a reverse
// match on its first. After a failed hunt, point is expected where it started and match_text
// empty.
struct MatchCase {
    const char* name;
    const char* text;
    const char* pattern;
    uint16_t modes;  // MAGIC is always added
    std::pair<int, int> start;
    int direction;
    int status;
    std::pair<int, int> end;
    const char* matched;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.name; }

class MatchTest : public PatternTest, public ::testing::WithParamInterface<MatchCase> {};

TEST_P(MatchTest, MatchesAndPlacesPoint) {
    const MatchCase& c = GetParam();
    set_text(c.text);
    current_buffer->modes = uint16_t(c.modes | MODE_MAGIC);
    set_search_pattern(c.pattern);
    set_point(c.start.first, c.start.second);
    // No compile_pattern call comes before this, so the hunt has to build the elements from the
    // stored pattern itself. The arguments ask for one match without a numeric argument.
    const int status = c.direction == DIRECTION_FORWARD ? hunt_forward(0, 1) : hunt_backward(0, 1);
    ASSERT_EQ(status, c.status);
    EXPECT_EQ(point(), c.end);
    EXPECT_STREQ(match_text, c.matched);
    if (status == TRUE) {
        EXPECT_EQ(match_length, int32_t(std::strlen(c.matched)));
    }
}

const int FWD = DIRECTION_FORWARD;
const int REV = DIRECTION_REVERSE;

// Two rules are easy to break here. A closure takes as much as it can and then gives back: for
// a*aab on "aaaab" it takes four a's, returns two, and the match ends at offset 5. A line end is
// matched by a single [^a], so a[^a] on "aa\nb" ends at (1, 0), yet .* and [^x]* stop before it.
// Cases starting one line past the text begin at the end of the buffer; a forward hunt from there
// goes on at the top.
INSTANTIATE_TEST_SUITE_P(
    Magic, MatchTest,
    ::testing::Values(
        MatchCase{"ClosureGivesBackTriedCharacters", "aaaab", "a*aab", 0, {0, 0}, FWD, TRUE, {0, 5}, "aaaab"},
        MatchCase{"ClosureTakesSeveral", "xaab", "a*b", 0, {0, 1}, FWD, TRUE, {0, 4}, "aab"},
        MatchCase{"ClosureTakesNone", "xb", "a*b", 0, {0, 1}, FWD, TRUE, {0, 2}, "b"},
        MatchCase{"AnyStopsAtTheLineEnd", "abc\ndef", "a.*", 0, {0, 0}, FWD, TRUE, {0, 3}, "abc"},
        MatchCase{"NegatedClosureStopsAtTheLineEnd", "abc\nxyz", "a[^x]*", 0, {0, 0}, FWD, TRUE, {0, 3}, "abc"},
        MatchCase{"NegatedClassMatchesALineEnd", "aa\nb", "a[^a]", 0, {0, 0}, FWD, TRUE, {1, 0}, "a\n"},
        MatchCase{"LineStartForward", "xabc\nabc", "^abc", 0, {0, 0}, FWD, TRUE, {1, 3}, "abc"},
        MatchCase{"LineStartReverseLandsOnTheA", "abc\nxabc", "^abc", 0, {2, 0}, REV, TRUE, {0, 0}, "abc"},
        MatchCase{"LineStartReverseOnALaterLine", "x\nabc\nxabc", "^abc", 0, {3, 0}, REV, TRUE, {1, 0}, "abc"},
        MatchCase{"LineEnd", "abcx\nabc", "abc$", 0, {0, 0}, FWD, TRUE, {1, 3}, "abc"},
        MatchCase{"LineEndReverse", "abc\nabcx", "abc$", 0, {2, 0}, REV, TRUE, {0, 0}, "abc"},
        MatchCase{"EmptyLine", "a\n\nb", "^$", 0, {0, 0}, FWD, TRUE, {1, 0}, ""},
        MatchCase{"LoneDollarAtTheNextLineEnd", "ab\ncd", "$", 0, {0, 0}, FWD, TRUE, {0, 2}, ""},
        MatchCase{"LoneDollarNeverAtTheEndOfTheLastLine", "ab\ncd", "$", 0, {1, 0}, FWD, FALSE, {1, 0}, ""},
        MatchCase{"EscapedPeriod", "a.b", "\\.", 0, {0, 0}, FWD, TRUE, {0, 2}, "."},
        MatchCase{"EscapedBackslash", "a\\b", "\\\\b", 0, {0, 0}, FWD, TRUE, {0, 3}, "\\b"},
        MatchCase{"FinalBackslash", "a\\", "a\\", 0, {0, 0}, FWD, TRUE, {0, 2}, "a\\"},
        MatchCase{"RangeFoldsWithoutExact", "xB", "[a-c]", 0, {0, 0}, FWD, TRUE, {0, 2}, "B"},
        MatchCase{"RangeExact", "xB", "[a-c]", MODE_EXACT, {0, 0}, FWD, FALSE, {0, 0}, ""},
        MatchCase{"NegatedClassFoldsBothCases", "aAb", "[^a]", 0, {0, 0}, FWD, TRUE, {0, 3}, "b"},
        MatchCase{"HighBytesInARange", "a\xc4\xff", "[\xf0-\xff]", 0, {0, 0}, FWD, TRUE, {0, 3}, "\xff"},
        MatchCase{"HighBytesNeverFold", "\xc4\xe4", "[\xe4].*", 0, {0, 0}, FWD, TRUE, {0, 2}, "\xe4"},
        MatchCase{"CharFoldsWithoutExact", "xABC", "a.c", 0, {0, 0}, FWD, TRUE, {0, 4}, "ABC"},
        MatchCase{"CharExact", "ABC abc", "a.c", MODE_EXACT, {0, 0}, FWD, TRUE, {0, 7}, "abc"},
        MatchCase{"AcrossLines", "abc\nd", ".\nd", 0, {0, 0}, FWD, TRUE, {1, 1}, "c\nd"},
        MatchCase{"AcrossLinesReverse", "abc\nd", ".\nd", 0, {1, 1}, REV, TRUE, {0, 2}, "c\nd"},
        MatchCase{"LetterNewlineAtTheEndOfTheLastLine", "xab", "[b]\n", 0, {0, 0}, FWD, TRUE, {1, 0}, "b\n"},
        MatchCase{"NewlineNeverStartsOnTheHeader", "abc", "\nab.", 0, {1, 0}, FWD, FALSE, {1, 0}, ""},
        MatchCase{"ReverseNeverStepsOntoTheHeader", "abc\nx", "\na.c", 0, {0, 3}, REV, FALSE, {0, 3}, ""},
        MatchCase{"ForwardFromTheEndWraps", "ab\ncd", "[a]b", 0, {2, 0}, FWD, TRUE, {0, 2}, "ab"},
        MatchCase{"BackwardFromTheFirstLineStart", "ab", "a.", 0, {0, 0}, REV, FALSE, {0, 0}, ""},
        MatchCase{"ZeroLengthAtPoint", "ab", "x*", 0, {0, 1}, FWD, TRUE, {0, 1}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatternTest, ManyClosuresTakePolynomialTime) {
    // Plain backtracking would try about 10^11 splits of the a's here.
    set_text(std::string(60, 'a') + "\n" + std::string(60, 'a') + "c");
    set_search_pattern("a*a*a*a*a*a*a*a*a*a*b");
    // No b occurs in the text, so every attempt fails, which is where trying all the splits would
    // cost the most.
    EXPECT_EQ(hunt_forward(0, 1), FALSE);
    set_point(0, 0);
    set_search_pattern("a*a*a*a*a*a*a*a*a*a*c");
    ASSERT_EQ(hunt_forward(0, 1), TRUE);
    // The first line has 60 a's but no c, so the match is the whole second line: 60 a's and the c
    // make 61.
    EXPECT_EQ(match_length, 61);
    EXPECT_EQ(point(), std::make_pair(1, 61));
}

// One scan from point through find_pattern against the reference tried at every
// position from point on, as the scan's rule says.
void expect_scan_like_reference(const std::string& pattern, int direction) {
    const PatternElement* elements = direction == DIRECTION_FORWARD ? compiled_pattern : compiled_pattern_reversed;
    const std::string where = pattern + (direction == DIRECTION_FORWARD ? " forward" : " reverse") +
                              ((current_buffer->modes & MODE_EXACT) ? " exact" : " folded") + " from offset " +
                              std::to_string(current_window->point_offset);
    // Copied before find_pattern runs, because that call moves point and the expected result must
    // be worked out from the same start.
    ScanPosition scan{current_window->point_line, current_window->point_offset};
    bool expected = false;
    ScanPosition expected_point{};
    int32_t expected_length = 0;
    // The limit is tested before each attempt, so a match that would begin at the limit itself
    // does not count, not even an empty one.
    while (!at_scan_limit(scan, direction)) {
        // A fresh copy for each attempt: reference_match reports the far end of the match in it,
        // while scan keeps the place where the attempt began.
        ScanPosition end = scan;
        if (reference_match(elements, direction, end, expected_length)) {
            expected = true;
            // PLACEMENT_END asks for the end of the match in text order. Going forward that is
            // where the attempt stopped; in reverse the match was walked from its end to its
            // start, so it is where the attempt began.
            expected_point = direction == DIRECTION_FORWARD ? end : scan;
            break;
        }
        step_char(scan, direction);
    }
    ASSERT_EQ(find_pattern(elements, direction, PLACEMENT_END) == TRUE, expected) << where;
    if (!expected) return;
    EXPECT_EQ(match_length, expected_length) << where;
    EXPECT_EQ(current_window->point_line, expected_point.line) << where;
    EXPECT_EQ(current_window->point_offset, expected_point.offset) << where;
}

// Scans from every step-th place of every line, both directions, folded and exact.
void expect_scans_like_reference_every(const char* pattern, int32_t step) {
    for (const uint16_t exact : {uint16_t(0), MODE_EXACT}) {
        current_buffer->modes = uint16_t(MODE_MAGIC | exact);
        set_search_pattern(pattern);
        ASSERT_EQ(compile_pattern(), TRUE) << pattern;
        for (int direction : {DIRECTION_FORWARD, DIRECTION_REVERSE}) {
            Line* header = current_buffer->header;
            // The header closes the ring of lines and is left only after its own pass, so the end
            // of the buffer is used as a starting place as well.
            for (Line* l = header->next;; l = l->next) {
                for (int32_t offset = 0; offset <= l->length; offset += step) {
                    current_window->point_line = l;
                    current_window->point_offset = offset;
                    expect_scan_like_reference(pattern, direction);
                    // A failed ASSERT only returns from the helper it stands in. Without this
                    // check the loops would go on and report the same fault from every later
                    // place.
                    if (::testing::Test::HasFatalFailure()) return;
                }
                if (l == header) break;
            }
        }
    }
}

TEST_F(PatternTest, ScanGivesWhatThePlainBacktrackingRuleGives) {
    std::mt19937 random(7);
    // The line end is listed twice, so it is drawn twice in ten. Some stars added below become
    // literals, such as one after a line end, and a ^ or $ that is not at the edge of the pattern
    // is a literal too.
    const char* atoms[] = {"a", "B", ".", "[ab]", "[^b]", "[A-B]", "\n", "\n", "^", "$"};
    set_text("aAbaBbab\nbaab\n\naaaab\nbbBAa\nab");
    for (int round = 0; round < 500; ++round) {
        std::string pattern = random() % 5 == 0 ? "^" : "";
        const int length = 1 + int(random() % 6);
        for (int i = 0; i < length; ++i) {
            pattern += atoms[random() % 10];
            if (random() % 2) pattern += '*';
        }
        if (random() % 5 == 0) pattern += '$';
        current_buffer->modes = uint16_t(MODE_MAGIC | (round % 2 ? MODE_EXACT : 0));
        set_search_pattern(pattern.c_str());
        ASSERT_EQ(compile_pattern(), TRUE);
        for (int direction : {DIRECTION_FORWARD, DIRECTION_REVERSE}) {
            // Forward from the start, backward from the end of the buffer.
            current_window->point_line =
                direction == DIRECTION_FORWARD ? current_buffer->header->next : current_buffer->header;
            current_window->point_offset = 0;
            expect_scan_like_reference(pattern, direction);
        }
    }
}

// The scan skips closure states it entered before, within an attempt and across the
// attempts of one scan, also on the lines a match reaches through a line end. Long runs
// that many attempts share, closures side by side, anchors and classes, scans from
// every place in both directions, folded and exact.
TEST_F(PatternTest, ScansThatShareClosureStatesGiveWhatTheReferenceGives) {
    std::mt19937 random(11);
    std::string noise;
    for (int i = 0; i < 70; ++i) noise += "aabABx"[random() % 6];
    // The alphabet has no c, so a pattern ending in one fails from every start and must run
    // through all the shared closure states. The empty third line is there for a*\n\nb*.
    set_text("aaaaaaaaaabaaaaaaaab\naAaAbBbbaaab\n\nbbbbbbbbbb\nab\nba\n" + noise + "\nxaaaa\naaab");
    const char* patterns[] = {
        "a*a*b",   "a*b*a*b", ".*a.*b", "[ab]*b[^a]*", "^a*b",   "a*b*$",   "^.*$",     "b*\na*b",
        "[^a]*a*\nb", "A*a*",  "[A-B]*[a-b]*a", ".*.*x", "^[ab]*$", "x*y*z*", "B*a",   "[^b]*b",
        ".\n.*a",  "a*\n\nb*", "[^x]*[^x]a", "b*a*b*a*b*a*x", "a*[^b]", ".*$",  "a*a*a*a*a*c",
    };
    for (const char* pattern : patterns) {
        expect_scans_like_reference_every(pattern, 3);
        if (HasFatalFailure()) return;
    }
}

// The element tables a scan reads are kept from scan to scan for the compiled
// pattern: they follow a new compile, and the EXACT mode of the buffer scanned now,
// not the one they were first made for.
TEST_F(PatternTest, KeptTablesFollowTheCompileAndTheExactMode) {
    struct Step {
        const char* pattern;  // compiled anew when not null
        uint16_t exact;
        int direction;
        int found_at;  // the match's first character on the line, -1 for none
    };
    // ABC starts at offset 2, abc at 6, ABc at 10 and XYZ at 14. Folded, a[b]c finds 2 going
    // forward and 10 going back; with EXACT only 6 is left in both directions. Steps with a null
    // pattern change just the mode or direction, so tables kept from the step before would show up
    // as a wrong offset.
    const Step steps[] = {
        {"a[b]c", 0, DIRECTION_FORWARD, 2},         {nullptr, MODE_EXACT, DIRECTION_FORWARD, 6},
        {nullptr, 0, DIRECTION_FORWARD, 2},         {nullptr, MODE_EXACT, DIRECTION_REVERSE, 6},
        {nullptr, 0, DIRECTION_REVERSE, 10},        {"[x]Y*z", 0, DIRECTION_FORWARD, 14},
        {nullptr, MODE_EXACT, DIRECTION_FORWARD, -1}, {"[^x]bc", MODE_EXACT, DIRECTION_FORWARD, 6},
        {nullptr, 0, DIRECTION_FORWARD, 2},
    };
    set_text("  ABC abc ABc XYZ");
    for (const Step& step : steps) {
        if (step.pattern) {
            set_search_pattern(step.pattern);
            ASSERT_EQ(compile_pattern(), TRUE);
        }
        current_buffer->modes = uint16_t(MODE_MAGIC | step.exact);
        const bool forward = step.direction == DIRECTION_FORWARD;
        // 17 is the length of the line, so a backward scan starts behind its last character.
        set_point(0, forward ? 0 : 17);
        const int found = find_pattern(forward ? compiled_pattern : compiled_pattern_reversed, step.direction,
                                       PLACEMENT_START);
        const std::string what = std::string(search_pattern) + (step.exact ? " exact" : " folded") +
                                 (forward ? " forward" : " reverse");
        ASSERT_EQ(found == TRUE, step.found_at >= 0) << what;
        if (found == TRUE) EXPECT_EQ(current_window->point_offset, step.found_at) << what;
    }
}

// The memo of a scan starts small and grows, in the scan's direction and back, as the
// scan passes more of a line: on lines far longer than its first size, scans from
// places all along them in both directions still give what the reference gives.
TEST_F(PatternTest, ScansAlongLongLinesGiveWhatTheReferenceGives) {
    std::mt19937 random(29);
    const auto noise = [&](int length) {
        std::string text;
        for (int i = 0; i < length; ++i) text += "aabABx"[random() % 6];
        return text;
    };
    // Lines of 2500, 1204 and 904 characters. The fixed letters around the second line end give
    // b*\na*b a place to match whatever the noise is.
    set_text(noise(2500) + "\n" + noise(1200) + "aaab\nbaaa" + noise(900));
    const char* patterns[] = {"a*a*b",  "a*b*a*b", "[ab]*b[^a]*", "^a*b",          "a*b*$",
                              "b*\na*b", "B*a",     "[^b]*b",      "b*a*b*a*b*a*x", "a*a*a*a*a*c",
                              ".*$",     "[^x]*[^x]a", "x[^x]*a*\nb"};
    for (const char* pattern : patterns) {
        // A step of 97 gives 26 starts on the first line, from 0 to 2425, which spreads them along
        // the line without trying every place.
        expect_scans_like_reference_every(pattern, 97);
        if (HasFatalFailure()) return;
    }
}

TEST_F(PatternTest, OneClosureOverALongLineIsOneWalk) {
    // Plain backtracking gives back the whole rest of the line at every q: about 10^11
    // steps here. Each closure state is entered once, so the scan is a few walks.
    std::string line;
    // Repeats "qzq ", which never has two z's together, so the text after the closure cannot match
    // although half the characters are a q that starts an attempt.
    for (int i = 0; i < 300000; ++i) line += "qzq "[i % 4];
    set_text(line + "\nqz");
    current_buffer->modes = MODE_MAGIC;
    set_search_pattern("q.*zzqqxx");
    EXPECT_EQ(hunt_forward(0, 1), FALSE);
    set_point(1, 2);
    EXPECT_EQ(hunt_backward(0, 1), FALSE);
    set_text(line + "zzqqxx\n");
    current_buffer->modes = MODE_MAGIC;
    set_search_pattern("q.*zzqqxx");
    ASSERT_EQ(hunt_forward(0, 1), TRUE);
    // The first q, the 299999 characters taken by the closure and the six literals add up to
    // 300006.
    EXPECT_EQ(match_length, 300006);
}

}  // namespace
