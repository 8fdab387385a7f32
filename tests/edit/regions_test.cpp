/*
 * Checks how the text between point and mark is found and what the kill, copy and case commands do
 * with it. The GetRegion table tests the start and size on their own, with point and mark in
 * either order; the KillRegion table then follows the same kind of region into the kill buffer.
 * The remaining tests cover a missing or lost mark, an oversized region, VIEW mode, failing memory
 * and kills that append. Where a command is called directly, last_command_flags is usually set by
 * hand, as it decides whether the kill buffer is emptied first.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/command_loop.h"
#include "core/line.h"
#include "core/modes.h"
#include "edit/regions.h"
#include "keys/key_codes.h"
#include "edit/edit_command_test.h"

namespace {

class RegionTest : public EditCommandTest {
protected:
    // Counts the lines before the given one. The line must be in the current buffer, as nothing
    // else ends the loop. The header is allowed and gives the number of lines, the index used for
    // the end of the buffer.
    static int index_of(const Line* line) {
        int index = 0;
        for (Line* l = current_buffer->header->next; l != line; l = l->next) ++index;
        return index;
    }
};

struct RegionCase {
    const char* name;
    const char* text;
    int point_line, point_offset, mark_line, mark_offset;
    int start_line, start_offset, size;
};

void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }

// A line end counts as one character. From (0, 1) to (2, 1) in "abc", "de", "fg" that is 3 for
// "bc", 3 for "de" and 1 for "f", so 7. The start is the earlier of the two places, whichever of
// them is point.
const RegionCase region_cases[] = {
    {"point and mark together", "abc", 0, 1, 0, 1, 0, 1, 0},
    {"mark before point on the line", "abcdef", 0, 4, 0, 1, 0, 1, 3},
    {"mark after point on the line", "abcdef", 0, 1, 0, 4, 0, 1, 3},
    {"mark two lines below", "abc\nde\nfg", 0, 1, 2, 1, 0, 1, 7},
    {"mark two lines above", "abc\nde\nfg", 2, 1, 0, 1, 0, 1, 7},
    {"mark at the end of the buffer", "ab\nxy", 1, 0, 2, 0, 1, 0, 3},
    {"point at the end of the buffer", "ab\nxy", 2, 0, 0, 1, 0, 1, 5},
    {"mark far below on empty lines", "a\n\n\n\nb", 0, 0, 4, 1, 0, 0, 6},
    {"mark at the first line's start", "ab\ncd\nef", 2, 2, 0, 0, 0, 0, 8},
};

class GetRegion : public RegionTest, public ::testing::WithParamInterface<RegionCase> {};

TEST_P(GetRegion, FindsTheStartAndTheSize) {
    const RegionCase& c = GetParam();
    set_text(c.text);
    set_point(c.point_line, c.point_offset);
    set_mark(c.mark_line, c.mark_offset);
    Region region{};
    // Must stop the test on failure: index_of would otherwise search for the null start_line and
    // never meet it in the list.
    ASSERT_EQ(get_region(&region), TRUE);
    EXPECT_EQ(index_of(region.start_line), c.start_line);
    EXPECT_EQ(region.start_offset, c.start_offset);
    EXPECT_EQ(region.size, c.size);
}

INSTANTIATE_TEST_SUITE_P(Regions, GetRegion, ::testing::ValuesIn(region_cases));

TEST_F(RegionTest, WithoutAMarkEveryRegionCommandFailsAndChangesNothing) {
    const CommandFunction commands[] = {kill_region, copy_region, case_region_lower, case_region_upper};
    set_text("abc");
    append_to_kill_buffer('k');
    for (CommandFunction command : commands) {
        // With no kill before it, a command that got past the mark check would empty the kill
        // buffer, and the "k" checked below would be gone.
        last_command_flags = 0;
        EXPECT_EQ(command(FALSE, 1), FALSE);
        EXPECT_EQ(message(), "No mark set in this window");
    }
    EXPECT_EQ(buffer_text(), "abc\n");
    EXPECT_EQ(kill_buffer_text(), "k");
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
}

TEST_F(RegionTest, AMarkOutsideTheBufferIsReportedAsLost) {
    set_text("ab\ncd");
    Line* stray = allocate_line(0);
    ASSERT_NE(stray, nullptr);
    // Linked to itself, the line can be followed in both directions without meeting a null pointer
    // or the buffer.
    stray->next = stray->prev = stray;
    set_point(0, 1);
    current_window->mark_line = stray;
    Region region{};
    EXPECT_EQ(get_region(&region), FALSE);
    EXPECT_EQ(message(), "Bug: lost mark");
    // The window must let go of the line before it is freed.
    current_window->mark_line = nullptr;
    free_line(stray);
}

TEST_F(RegionTest, ARegionPastTheThirtyTwoBitCountIsRefused) {
    // Only the lengths are read while the region is found, so two short lines can
    // stand for two very long ones.
    set_text("a\nb");
    Line* first = line_at(0);
    Line* second = line_at(1);
    first->length = 1'500'000'000;
    second->length = 1'500'000'000;
    set_point(0, 0);
    // The rest of the first line, its line end and 700,000,000 make 2,200,000,001, more than the
    // 2,147,483,647 a signed 32-bit count holds. With 600,000,000 the sum is 2,100,000,001 and
    // still fits.
    set_mark(1, 700'000'000);
    Region region{};
    EXPECT_EQ(get_region(&region), FALSE);
    EXPECT_EQ(message(), "Region too large");
    set_mark(1, 600'000'000);
    EXPECT_EQ(get_region(&region), TRUE);
    EXPECT_EQ(region.size, 2'100'000'001);
    // The true lengths must be back before anything reads or changes the text, because the records
    // hold one character each.
    first->length = second->length = 1;
}

struct KillCase {
    const char* name;
    const char* text;
    int point_line, point_offset, mark_line, mark_offset;
    const char* expected;
    int expected_line, expected_offset;
    const char* killed;
};

void PrintTo(const KillCase& c, std::ostream* os) { *os << c.name; }

// The two rows across lines differ only in which end is point and must give the same result.
// Killing nothing still succeeds and leaves the kill buffer empty.
const KillCase kill_cases[] = {
    {"inside a line", "abcdef", 0, 4, 0, 1, "aef\n", 0, 1, "bcd"},
    {"across lines, point first", "abc\nde\nfg", 0, 1, 2, 1, "ag\n", 0, 1, "bc\nde\nf"},
    {"across lines, mark first", "abc\nde\nfg", 2, 1, 0, 1, "ag\n", 0, 1, "bc\nde\nf"},
    {"to the end of the buffer", "ab\nxy", 1, 0, 2, 0, "ab\n", 1, 0, "xy\n"},
    {"nothing at one place", "abc", 0, 2, 0, 2, "abc\n", 0, 2, ""},
};

class KillRegion : public RegionTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(KillRegion, MovesTheTextToTheKillBufferAndLeavesPointAndMarkAtItsStart) {
    const KillCase& c = GetParam();
    set_text(c.text);
    set_point(c.point_line, c.point_offset);
    set_mark(c.mark_line, c.mark_offset);
    append_to_kill_buffer('k');  // the previous command killed nothing: emptied first
    last_command_flags = 0;
    EXPECT_EQ(kill_region(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), c.expected);
    EXPECT_EQ(point(), std::make_pair(c.expected_line, c.expected_offset));
    // The mark has to follow as well, since the line it was on may have been joined away by the
    // kill.
    EXPECT_EQ(mark(), std::make_pair(c.expected_line, c.expected_offset));
    EXPECT_EQ(kill_buffer_text(), c.killed);
    // This flag is what lets a kill that follows directly append.
    EXPECT_TRUE(this_command_flags & KILL_FLAG);
}

INSTANTIATE_TEST_SUITE_P(Regions, KillRegion, ::testing::ValuesIn(kill_cases));

TEST_F(RegionTest, KillAfterAKillAppendsAndYankRestoresTheText) {
    set_text("one two three");
    set_point(0, 0);
    set_mark(0, 4);
    EXPECT_EQ(execute_key(0x0157, FALSE, 1), TRUE);  // ^W
    // The first kill left the mark at point, so it is set again, now to take "two ". Both kills go
    // through execute_key, which carries the kill flag from one command to the next.
    set_mark(0, 4);
    EXPECT_EQ(execute_key(0x0157, FALSE, 1), TRUE);
    EXPECT_EQ(kill_buffer_text(), "one two ");
    EXPECT_EQ(buffer_text(), "three\n");
    EXPECT_EQ(yank(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "one two three\n");
}

TEST_F(RegionTest, CopyPutsTheRegionInTheKillBufferAndLeavesTheTextAlone) {
    set_text("abc\nde\nfg");
    set_point(2, 1);
    set_mark(0, 1);
    current_buffer->modes |= MODE_VIEW;  // copying changes no text, so VIEW allows it
    // Cleared so that the check below can show that copying asks for no redraw.
    current_window->update_flags = 0;
    append_to_kill_buffer('k');
    EXPECT_EQ(execute_key(0x0257, FALSE, 1), TRUE);  // M-W
    EXPECT_EQ(message(), "[region copied]");
    EXPECT_EQ(kill_buffer_text(), "bc\nde\nf");
    EXPECT_EQ(buffer_text(), "abc\nde\nfg\n");
    EXPECT_EQ(point(), std::make_pair(2, 1));
    EXPECT_EQ(mark(), std::make_pair(0, 1));
    EXPECT_EQ(current_window->update_flags, 0);
    EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
    // A second copy straight after appends to the first.
    EXPECT_EQ(execute_key(0x0257, FALSE, 1), TRUE);
    EXPECT_EQ(kill_buffer_text(), "bc\nde\nfbc\nde\nf");
}

TEST_F(RegionTest, CopyOfAnEmptyRegionStillReportsAndEmptiesTheKillBuffer) {
    set_text("abc");
    set_mark(0, 0);
    append_to_kill_buffer('k');
    last_command_flags = 0;
    EXPECT_EQ(copy_region(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "[region copied]");
    // The old "k" is gone: an empty copy still replaces what was there.
    EXPECT_EQ(kill_buffer_text(), "");
}

TEST_F(RegionTest, CopyWithoutMemoryStopsAndKeepsWhatItCopied) {
    // The text must be longer than KILL_CHUNK_SIZE, or the second allocation, the one that fails,
    // would never be made.
    std::string text(300, 'x');
    set_text(text);
    set_mark(0, 300);
    last_command_flags = 0;
    pc().skip_allocations = 1;  // the first kill chunk is had; the second is not
    pc().fail_allocations = 1;
    EXPECT_EQ(copy_region(FALSE, 1), FALSE);
    EXPECT_EQ(kill_buffer_text(), std::string(KILL_CHUNK_SIZE, 'x'));
    EXPECT_EQ(buffer_text(), text + "\n");
}

TEST_F(RegionTest, CaseChangesOnlyAsciiLettersAndLeavesPointAndMark) {
    set_text("a1\xE9Z\nbY_");
    set_point(1, 3);
    set_mark(0, 0);
    EXPECT_EQ(case_region_upper(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "A1\xE9Z\nBY_\n");
    // Lowering does not undo the raising before it: the "Z" and "Y" that were capitals from the
    // start become small too. The byte E9 is no ASCII letter and stays in both directions.
    EXPECT_EQ(case_region_lower(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "a1\xE9z\nby_\n");
    EXPECT_EQ(point(), std::make_pair(1, 3));
    EXPECT_EQ(mark(), std::make_pair(0, 0));
    // Only the region changes.
    set_point(0, 1);
    // The region now runs from the "1" to just after the "b", so the "a" before it and the "y"
    // after it must stay small.
    set_mark(1, 1);
    EXPECT_EQ(case_region_upper(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "a1\xE9Z\nBy_\n");
}

TEST_F(RegionTest, CaseChangeMarksTheBufferChangedEvenWithNothingToChange) {
    set_text("ABC 12");
    // Capitals, a blank and digits leave nothing to raise, yet the buffer is marked changed and a
    // redraw is requested.
    set_mark(0, 6);
    current_window->update_flags = 0;
    EXPECT_EQ(case_region_upper(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(), "ABC 12\n");
    EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
    EXPECT_TRUE(current_window->update_flags & UPDATE_ALL);
}

TEST_F(RegionTest, ViewModeRefusesKillAndCaseBeforeLookingForTheMark) {
    set_text("abc");
    // A valid region, so that VIEW mode is the only possible reason for the refusal. copy_region
    // is not in the list because it is allowed in VIEW.
    set_mark(0, 3);
    expect_refused_in_view({kill_region, case_region_lower, case_region_upper});
}

}  // namespace
