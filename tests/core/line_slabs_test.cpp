#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/line.h"
#include "core/line_slabs.h"
#include "support/editor_fixture.h"

namespace {

class LineSlabsTest : public EditorTest {
protected:
    std::vector<Line*> allocate_lines(int count, int32_t length) {
        std::vector<Line*> lines;
        for (int i = 0; i < count; ++i) {
            Line* l = allocate_line(length);
            if (!l) break;
            std::memset(l->text(), 'a' + i % 26, size_t(length));
            lines.push_back(l);
        }
        return lines;
    }
    static void release_all(std::vector<Line*>& lines) {
        for (Line* l : lines) release_record(l);
        lines.clear();
    }
};

// Records of short lines cost their own size, with no header or rounding of the heap
// each: the heap grows by the records and the slabs' own few bytes. Every record given
// back, the slabs go back too, and the heap holds what it did before.
TEST_F(LineSlabsTest, ShortRecordsCostTheirOwnSizeAndTheirSlabsGoBackWhenEmpty) {
    constexpr int COUNT = 50000;
    constexpr long SLAB = 64 * 1024;
    struct Row {
        int32_t length;
        long record_bytes;
    };
    for (const Row& r : {Row{0, 32}, Row{1, 32}, Row{3, 32}, Row{8, 32}, Row{9, 40}, Row{100, 128},
                         Row{SLAB_MAX_CAPACITY, 24 + SLAB_MAX_CAPACITY}}) {
        SCOPED_TRACE(r.length);
        const long bytes = pc().live_bytes;
        const long blocks = pc().live_allocations;
        std::vector<Line*> lines = allocate_lines(COUNT, r.length);
        ASSERT_EQ(lines.size(), size_t(COUNT));
        const long grown = pc().live_bytes - bytes;
        EXPECT_GE(grown, COUNT * r.record_bytes - SLAB);  // a slab at hand may have had room
        EXPECT_LE(grown, COUNT * r.record_bytes + COUNT * r.record_bytes / 100 + 2 * SLAB);
        // Every other record given back: as many new ones take no more memory.
        for (size_t i = 0; i < lines.size(); i += 2) {
            release_record(lines[i]);
            lines[i] = nullptr;
        }
        for (size_t i = 0; i < lines.size(); i += 2) lines[i] = allocate_line(r.length);
        EXPECT_EQ(pc().live_bytes - bytes, grown);
        // The records kept all along still hold their text.
        for (size_t i = 1; i < lines.size(); i += 2)
            for (int32_t k = 0; k < r.length; ++k) ASSERT_EQ(lines[i]->text()[k], 'a' + i % 26) << i;
        release_all(lines);
        EXPECT_EQ(pc().live_bytes, bytes);
        EXPECT_EQ(pc().live_allocations, blocks);
    }
}

// A slab that cannot be had leaves a short line a block of the heap of its own; only
// when that fails too, or when the record itself is refused, is there no line.
TEST_F(LineSlabsTest, WithoutASlabAShortLineTakesAHeapBlockOfItsOwn) {
    struct Row {
        const char* name;
        int failing_slabs;
        int failing_allocations;
        int32_t capacity;  // 0: no line
    };
    // 100 characters: a size no other line of the fixture has, so its slab is new.
    for (const Row& r : {Row{"a slab", 0, 0, 104}, Row{"a heap block", 1, 0, 104 + HEAP_RECORD_EXTRA}, Row{"no memory at all", 1, 1, 0},
                         Row{"the record refused", 0, 1, 0}}) {
        SCOPED_TRACE(r.name);
        const long blocks = pc().live_allocations;
        const long bytes = pc().live_bytes;
        const long slabs = long(slabs_held());
        pc().fail_aligned_allocations = r.failing_slabs;
        pc().fail_allocations = r.failing_allocations;
        Line* l = allocate_line(100);
        EXPECT_EQ(pc().fail_aligned_allocations, 0) << "a slab was asked for";
        EXPECT_EQ(pc().fail_allocations, 0) << "the line met the switch";
        pc().fail_aligned_allocations = pc().fail_allocations = 0;
        if (r.capacity == 0) {
            EXPECT_EQ(l, nullptr);
            EXPECT_EQ(message(), "[OUT OF MEMORY]");
        } else {
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->capacity, r.capacity);
            EXPECT_EQ(l->length, 100);
            std::memset(l->text(), 'x', size_t(l->capacity));
            EXPECT_EQ(long(slabs_held()), slabs + (r.failing_slabs == 0));
            release_record(l);
        }
        // Nothing stays behind: no empty slab, no block.
        EXPECT_EQ(long(slabs_held()), slabs);
        EXPECT_EQ(pc().live_allocations, blocks);
        EXPECT_EQ(pc().live_bytes, bytes);
    }
}

// Lines of a buffer freed in any order give their slabs back once the last record of
// each is gone, whatever the order, and a buffer's lines of many lengths share no slab
// with the lines of another length.
TEST_F(LineSlabsTest, SlabsGoBackWhateverTheOrderTheirRecordsGoIn) {
    const size_t slabs = slabs_held();
    const long bytes = pc().live_bytes;
    std::vector<Line*> lines;
    for (int i = 0; i < 20000; ++i) {
        Line* l = allocate_line(i % 40);
        ASSERT_NE(l, nullptr);
        lines.push_back(l);
    }
    EXPECT_GT(slabs_held(), slabs + 5);
    // From both ends towards the middle, then the middle.
    for (size_t i = 0, j = lines.size() - 1; i < j; i += 3, j -= 3) {
        release_record(lines[i]);
        release_record(lines[j]);
        lines[i] = lines[j] = nullptr;
    }
    for (Line* l : lines)
        if (l) release_record(l);
    EXPECT_EQ(slabs_held(), slabs);
    EXPECT_EQ(pc().live_bytes, bytes);
}

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer catches a freed short line touched, as it would a block of its own,
// though its slab lives on for the line beside it.
TEST_F(LineSlabsTest, AFreedShortLineIsCaughtWhenTouched) {
    Line* gone = allocate_line(3);
    Line* kept = allocate_line(3);
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(kept, nullptr);
    release_record(gone);
    volatile unsigned char* text = gone->text();
    EXPECT_DEATH(text[0] = 'x', "use-after-poison");
    release_record(kept);
}
#endif

}  // namespace
