#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/command_loop.h"
#include "core/heap.h"
#include "core/window_layout.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/window.h"
#include "edit/paragraphs.h"
#include "keys/key_codes.h"
#include "edit/edit_command_test.h"

namespace {

// 200 characters: too long for a fill column of 72, short enough for 1000. Both strings must be
// defined above fill_cases, whose initializers read them; objects in one file are initialized from
// top to bottom.
const std::string long_word(200, 'y');
const std::string long_word_dot = std::string(199, 'y') + ".";

struct FillCase {
    const char* name;
    int fill;
    std::string text;
    int line, offset;
    std::string expected;  // every line followed by '\n'
    // Point ends at the start of the line after the filled paragraph. When no line follows, that
    // is the end of the buffer, so expected_line then equals the number of lines.
    int expected_line, expected_offset;
};

void PrintTo(const FillCase& c, std::ostream* os) { *os << c.name; }

// In the first row "aaa bbb.  ccc ddd" takes 17 columns and " eee" would make 21, past 20, so the
// line breaks there. With a TAB, "aaa" ends at column 11 and " bbb" would reach 15, past 12. The
// break itself uses up one space, which is why "ab. " keeps the second space of its sentence end.
// A first word that does not fit is also moved down, leaving only the indentation, or nothing, on
// the line above.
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

// Without a name generator the rows are only numbered; PrintTo supplies the readable name in a
// failure report.
INSTANTIATE_TEST_SUITE_P(Paragraphs, FillParagraph, ::testing::ValuesIn(fill_cases));

// Places as (line index, offset).
using Place = std::pair<int, int>;

// The fill on plain strings, a character at a time as the editor once did it: each
// character of the paragraph is taken in turn, a word is gathered and, at the blank or
// line end after it, placed after a space or at the start of a new line; what becomes
// of every old character is noted on the way. A character of a word stays on itself;
// the blanks and line ends between two words (or after the last) go one for one onto
// what now stands there, the extra ones onto its last character.
struct ModelFill {
    std::string text;
    std::vector<Place> places;
};

ModelFill model_fill(const std::string& buffer, int first, int last, int fill, const std::vector<Place>& places) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < buffer.size();) {
        size_t end = std::min(buffer.find('\n', start), buffer.size());
        lines.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    std::string old;  // the paragraph, each line with its line end
    std::vector<size_t> line_starts;
    for (int l = first; l <= last; ++l) {
        line_starts.push_back(old.size());
        old += lines[size_t(l)] + "\n";
    }
    const auto is_word_char = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
    const size_t indentation = size_t(std::find_if(old.begin(), old.end(), is_word_char) - old.begin());

    std::string out = old.substr(0, indentation);
    std::vector<size_t> to(old.size());  // each old character's index in out
    for (size_t i = 0; i < indentation; ++i) to[i] = i;
    long long length = indentation != 0 && old[0] == '\t' ? 8 : (long long)indentation;
    bool first_word = true;
    std::string word;
    std::vector<size_t> word_from;
    std::vector<size_t> run;  // the blanks and line ends since the last word
    size_t after_word = 0;
    const auto settle_run = [&] {
        for (size_t j = 0; j < run.size(); ++j) to[run[j]] = after_word + std::min(j, out.size() - after_word - 1);
        run.clear();
    };
    for (size_t i = indentation; i < old.size(); ++i) {
        const char c = old[i];
        if (c != ' ' && c != '\t' && c != '\n') {
            word += c;
            word_from.push_back(i);
            continue;
        }
        if (!word.empty()) {
            if (length + 1 + (long long)word.size() <= fill) {
                if (!first_word) {
                    out += ' ';
                    ++length;
                }
            } else {
                out += '\n';
                length = 0;
            }
            first_word = false;
            settle_run();
            for (size_t k = 0; k < word.size(); ++k) to[word_from[k]] = out.size() + k;
            out += word;
            length += (long long)word.size();
            after_word = out.size();
            if (word.back() == '.') {
                out += ' ';
                ++length;
            }
            word.clear();
            word_from.clear();
        }
        run.push_back(i);
    }
    out += '\n';
    settle_run();

    ModelFill result;
    for (int l = 0; l < first; ++l) result.text += lines[size_t(l)] + "\n";
    result.text += out;
    for (size_t l = size_t(last) + 1; l < lines.size(); ++l) result.text += lines[l] + "\n";
    const int new_lines = int(std::count(out.begin(), out.end(), '\n'));
    for (const Place& p : places) {
        if (p.first < first) {
            result.places.push_back(p);
        } else if (p.first > last) {
            result.places.push_back({p.first + new_lines - (last - first + 1), p.second});
        } else {
            const size_t at = to[line_starts[size_t(p.first - first)] + size_t(p.second)];
            const size_t line_start = out.rfind('\n', at == 0 ? std::string::npos : at - 1);
            const size_t offset = line_start == std::string::npos || at == 0 ? at : at - line_start - 1;
            result.places.push_back(
                {first + int(std::count(out.begin(), out.begin() + long(at), '\n')), int(offset)});
        }
    }
    return result;
}

// Places that the fill keeps: the current window's mark, the points and marks of two
// other windows, the buffer's saved point and mark.
constexpr size_t KEPT_PLACES = 7;

struct FillPlacesCase {
    const char* name;
    int fill;
    std::string text;
    Place start;
    int first, last;  // the paragraph's lines
    std::vector<Place> places;  // KEPT_PLACES of them, in the order above
};

void PrintTo(const FillPlacesCase& c, std::ostream* os) { *os << c.name; }

const FillPlacesCase fill_places_cases[] = {
    {"marks and points inside words across lines", 30, "aaa bbb\nccc ddd eee\nfff ggg hhh iii\n\nzzz", {0, 0}, 0, 2,
     {{1, 4}, {2, 8}, {2, 13}, {0, 2}, {1, 10}, {2, 14}, {0, 0}}},
    {"on blanks that go and a line end that becomes a space", 72, "ab   cd  \ne", {0, 0}, 0, 1,
     {{0, 2}, {0, 3}, {0, 4}, {0, 7}, {0, 8}, {0, 9}, {1, 0}}},
    {"at the end of the last line and on its blanks", 72, "aa  \nbb  \n\nz", {0, 0}, 0, 1,
     {{1, 2}, {1, 3}, {1, 4}, {0, 4}, {0, 1}, {2, 0}, {3, 1}}},
    {"on a space that becomes a line end", 7, "aaa bbb ccc ddd", {0, 0}, 0, 0,
     {{0, 3}, {0, 4}, {0, 7}, {0, 8}, {0, 11}, {0, 12}, {0, 15}}},
    {"after a sentence's end", 20, "aaa bbb.\nccc  ddd eee fff\n\nnext", {0, 0}, 0, 1,
     {{0, 7}, {0, 8}, {1, 3}, {1, 4}, {1, 16}, {2, 0}, {3, 2}}},
    {"a sentence's end at a break", 4, "ab. cd.  ef", {0, 0}, 0, 0,
     {{0, 3}, {0, 4}, {0, 7}, {0, 8}, {0, 9}, {0, 2}, {0, 11}}},
    {"before and after the paragraph", 12, "top\n\n  aa bb\ncc dd ee\nff\n\nend", {3, 1}, 2, 4,
     {{0, 1}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 0}, {6, 3}}},
    {"in a TAB indentation", 12, "\taaa bbb ccc", {0, 0}, 0, 0,
     {{0, 0}, {0, 1}, {0, 4}, {0, 5}, {0, 8}, {0, 9}, {0, 12}}},
    {"a first word that does not fit", 10, "      abcde fg", {0, 0}, 0, 0,
     {{0, 2}, {0, 6}, {0, 8}, {0, 11}, {0, 12}, {0, 14}, {0, 0}}},
    {"a one-letter word starts the buffer", 72, "a   b  \nc", {0, 0}, 0, 1,
     {{0, 0}, {0, 1}, {0, 3}, {0, 4}, {0, 6}, {1, 0}, {1, 1}}},
    {"words that are no words for the motion", 72, "a\n,,,\nfoo", {2, 1}, 0, 2,
     {{1, 0}, {1, 2}, {1, 3}, {2, 0}, {0, 1}, {2, 3}, {0, 0}}},
    {"many places on one word", 72, "xx\nabcdef gh", {1, 3}, 0, 1,
     {{1, 3}, {1, 3}, {1, 4}, {1, 1}, {1, 2}, {1, 3}, {1, 0}}},
};

class FillKeepsPlaces : public EditCommandTest, public ::testing::WithParamInterface<FillPlacesCase> {};

TEST_P(FillKeepsPlaces, OnTheirCharacters) {
    const FillPlacesCase& c = GetParam();
    ASSERT_EQ(c.places.size(), KEPT_PLACES);
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    std::vector<Window*> others;
    for_each_window([&](Window* w) {
        if (w != current_window) others.push_back(w);
    });
    ASSERT_EQ(others.size(), 2u);
    set_text(c.text);
    struct Slot {
        Line** line;
        int32_t* offset;
    };
    const Slot slots[KEPT_PLACES] = {
        {&current_window->mark_line, &current_window->mark_offset},
        {&others[0]->point_line, &others[0]->point_offset},
        {&others[0]->mark_line, &others[0]->mark_offset},
        {&others[1]->point_line, &others[1]->point_offset},
        {&others[1]->mark_line, &others[1]->mark_offset},
        {&current_buffer->point_line, &current_buffer->point_offset},
        {&current_buffer->mark_line, &current_buffer->mark_offset},
    };
    for (size_t i = 0; i < KEPT_PLACES; ++i) {
        *slots[i].line = line_at(c.places[i].first);
        *slots[i].offset = c.places[i].second;
    }
    set_point(c.start.first, c.start.second);
    fill_column = int16_t(c.fill);
    const ModelFill expected = model_fill(c.text, c.first, c.last, c.fill, c.places);

    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), expected.text);
    for (size_t i = 0; i < KEPT_PLACES; ++i) {
        int index = 0;
        for (const Line* l = current_buffer->header->next; l != *slots[i].line; l = l->next) ++index;
        EXPECT_EQ(Place(index, *slots[i].offset), expected.places[i]) << "place " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Paragraphs, FillKeepsPlaces, ::testing::ValuesIn(fill_places_cases));

class ParagraphTest : public EditCommandTest {};

// The model itself, on the case of the report: the mark on the d of ddd stays there,
// and so does a point on hhh, now the start of the second line.
TEST_F(ParagraphTest, TheModelKeepsAMarkOnItsWord) {
    const ModelFill m = model_fill("aaa bbb\nccc ddd eee\nfff ggg hhh iii\n\nzzz", 0, 2, 30, {{1, 4}, {2, 8}, {2, 11}});
    EXPECT_EQ(m.text, "aaa bbb ccc ddd eee fff ggg\nhhh iii\n\nzzz\n");
    EXPECT_EQ(m.places, (std::vector<Place>{{0, 12}, {1, 0}, {1, 3}}));
}

// After the fill, the region from the mark set on a word to point is the text from
// that word on, as it was before.
TEST_F(ParagraphTest, AMarkSetBeforeTheFillStillStartsTheRegion) {
    set_text("aaa bbb\nccc ddd eee\nfff ggg hhh iii\n\nzzz");
    set_mark(1, 4);
    fill_column = 30;
    ASSERT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_EQ(mark(), std::make_pair(0, 12));
    ASSERT_EQ(execute_key(0x0558, FALSE, 1), TRUE);  // ^X^X
    ASSERT_EQ(execute_key(0x0157, FALSE, 1), TRUE);  // ^W
    EXPECT_EQ(kill_buffer_text(), "ddd eee fff ggg\nhhh iii\n");
    EXPECT_EQ(buffer_text(), "aaa bbb ccc \nzzz\n");
}

TEST_F(ParagraphTest, FillWithoutAFillColumnChangesNothing) {
    set_text("aaa\nbbb");
    fill_column = 0;
    // Run through its key, so the binding is tested along with the command.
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
        // An empty buffer has no line and reads back as "", while any other text gets the line end
        // that buffer_text() puts after the last line.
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
    // On the second character of word 100000, which is the thirteenth of its line.
    set_mark(0, 100000 * 5 + 1);
    fill_column = 72;
    EXPECT_EQ(fill_paragraph(FALSE, 1), TRUE);
    EXPECT_TRUE(buffer_text() == expected + "\nnext\n");
    EXPECT_EQ(point(), std::make_pair(14286, 0));
    EXPECT_EQ(mark(), std::make_pair(100000 / 14, 12 * 5 + 1));
}

TEST_F(ParagraphTest, FillWithoutMemoryForItsNewLinesLeavesTheParagraphAsItWas) {
    // The fill's allocations fail one after the other, each leaving the paragraph as it
    // was: the new line before the next paragraph, the filled lines and the breaks
    // between them, four in all. With a mark in the paragraph the room for its place
    // comes first, and the mark stays where it was too.
    const std::string text = "aaaa bbbb cccc dddd eeee\nffff gggg hhhh\n\nnext";
    fill_column = 20;
    for (const bool with_mark : {false, true}) {
        int skip = 0;
        for (;; ++skip) {
            ASSERT_LT(skip, 10);
            set_text(text);
            set_point(1, 2);
            if (with_mark) set_mark(1, 5);
            pc().skip_allocations = skip;
            pc().fail_allocations = 1;
            const int status = fill_paragraph(FALSE, 1);
            pc().skip_allocations = pc().fail_allocations = 0;
            if (status == TRUE) break;
            EXPECT_EQ(buffer_text(), text + "\n") << skip;
            EXPECT_EQ(message(), "[OUT OF MEMORY]");
            EXPECT_EQ(point(), std::make_pair(0, 0));
            if (with_mark) EXPECT_EQ(mark(), std::make_pair(1, 5)) << skip;
        }
        EXPECT_EQ(skip, with_mark ? 5 : 4);
        EXPECT_EQ(buffer_text(), "aaaa bbbb cccc dddd\neeee ffff gggg hhhh\n\nnext\n");
        if (with_mark) EXPECT_EQ(mark(), std::make_pair(1, 10));
    }
}

TEST_F(ParagraphTest, FillMovesAnotherWindowOutOfTheOldLines) {
    // A second window on the same buffer, built by hand: it has to be copied, linked into the
    // window list and added to window_count for the buffer's count to agree with the list.
    Window* other = heap_new<Window>();
    *other = *current_window;
    other->next = nullptr;
    current_window->next = other;
    ++current_buffer->window_count;
    set_text("x\n\naaa\nbbb ccc\n\nnext");
    // Top line and point lie in "bbb ccc" and the mark in "aaa", both lines that the fill
    // replaces. They are set after set_text because line_at must find the new lines.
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
    // Only the bound is checked: the offset may land anywhere in the new line but not past its
    // end.
    EXPECT_LE(other->point_offset, line_at(2)->length);
    EXPECT_EQ(other->mark_line, line_at(2));
    EXPECT_LE(other->mark_offset, line_at(2)->length);
}

TEST_F(ParagraphTest, KillTwoParagraphsAsOneKillThatOneYankRestores) {
    const char* text = "aa\nbb\n\ncc\n\ndd";
    set_text(text);
    append_to_kill_buffer('k');
    last_command_flags = 0;
    // Each paragraph goes together with the blank line after it. The "k" must vanish, since the
    // command before was no kill, while the second paragraph must append to the first.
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
    // Marks the previous command as a kill, so the "k" stays in front of the new text.
    last_command_flags = KILL_FLAG;
    EXPECT_EQ(execute_key(0x0357, FALSE, 1), TRUE);  // M-^W
    EXPECT_EQ(kill_buffer_text(), "kaa\n\n");
    EXPECT_EQ(buffer_text(), "bb\n");
}

TEST_F(ParagraphTest, KillParagraphCountsBelowOneChangeNothing) {
    set_text("aa\n\nbb");
    append_to_kill_buffer('k');
    last_command_flags = 0;
    // A negative count fails and zero succeeds, but neither may empty the kill buffer on the way.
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

// The average is all characters of the region, blanks and line ends included, divided by the
// words: 13 / 3 gives 4.33. It is cut, not rounded: 1001 / 3 gives 333.66. Without words it is
// 0.00. Lines are the line ends inside the region plus one, so "ab" with its line end counts as
// two.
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
    // Counting only reads, so the text must come back unchanged.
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
