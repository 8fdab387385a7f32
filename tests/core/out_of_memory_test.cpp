// Memory running out at any allocation of a command: the command fails with its
// message, the text is as it was or as far as the command got, the editor's state
// holds together, and the next command works. The editor takes memory from the host
// only, so none of these commands may touch the general heap at all.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/line.h"
#include "core/status.h"
#include "core/window.h"
#include "files/file_commands.h"
#include "host/fake/fake_host.h"
#include "host/fake/general_heap.h"
#include "screen/virtual_screen.h"
#include "search/replace.h"
#include "support/editor_fixture.h"
#include "../files/temp_files.h"

namespace {

class OutOfMemory : public EditorTest {
protected:
    TempDir dir;

    // Every buffer's lines form a ring through its header, every line's length fits its
    // record, and each window's top line, point and mark lie on its buffer's lines.
    static void expect_state_holds() {
        for (const Buffer* b = buffer_list_head; b; b = b->next) {
            std::set<const Line*> lines;
            const Line* l = b->header;
            do {
                ASSERT_TRUE(l->next && l->next->prev == l) << "broken ring in " << b->name;
                ASSERT_TRUE(l->length >= 0 && l->length <= l->capacity) << b->name;
                ASSERT_TRUE(lines.insert(l).second) << "the ring of " << b->name << " does not close";
                l = l->next;
            } while (l != b->header);
            for (const Window* w = window_list_head; w; w = w->next) {
                if (w->buffer != b) continue;
                ASSERT_TRUE(lines.count(w->top_line)) << "top line off " << b->name;
                ASSERT_TRUE(lines.count(w->point_line)) << "point off " << b->name;
                ASSERT_LE(w->point_offset, w->point_line->length);
                if (w->mark_line) {
                    ASSERT_TRUE(lines.count(w->mark_line)) << "mark off " << b->name;
                    ASSERT_LE(w->mark_offset, w->mark_line->length);
                }
            }
        }
    }

    // The next command after a failure: a character typed at point goes in.
    void expect_editing_goes_on() {
        const std::string before = buffer_text();
        const std::pair<int, int> at = point();
        ASSERT_EQ(insert_chars(1, 'Z'), TRUE);
        std::string expected = before;
        size_t offset = 0;
        for (int i = 0; i < at.first; ++i) offset = expected.find('\n', offset) + 1;
        // At the end of the buffer the character starts a new last line.
        if (offset == expected.size()) expected += "Z\n";
        else expected.insert(offset + size_t(at.second), "Z");
        EXPECT_EQ(buffer_text(), expected);
    }

    // Runs the command with the Nth host allocation failing, N = 0, 1, ... until it
    // needs no more; check sees the outcome of each run (failed: one allocation did
    // fail). Every run holds the general heap to nothing, and leaves no block behind
    // once its text and kill buffer are gone.
    // Gives the number of runs in which an allocation failed.
    int fail_each_allocation(const std::function<void()>& set_up, const std::function<int()>& command,
                             const std::function<void(int status, bool failed)>& check) {
        set_text("");
        clear_kill_buffer();
        const long live_at_rest = pc().live_allocations;
        for (int skip = 0;; ++skip) {
            SCOPED_TRACE("allocation " + std::to_string(skip) + " fails");
            set_up();
            pc().skip_allocations = skip;
            pc().fail_allocations = 1;
            host::general_heap().watching = true;
            const int status = command();
            host::general_heap().watching = false;
            const bool failed = pc().fail_allocations == 0;
            pc().skip_allocations = pc().fail_allocations = 0;
            EXPECT_EQ(host::general_heap().counted, 0) << "the command used the general heap";
            host::general_heap().counted = 0;
            check(status, failed);
            expect_state_holds();
            expect_editing_goes_on();
            set_text("");
            clear_kill_buffer();
            EXPECT_EQ(pc().live_allocations, live_at_rest) << "a block was left behind";
            if (!failed || HasFailure()) return skip;
        }
    }

    static void set_kill(const std::string& text) {
        clear_kill_buffer();
        for (char c : text) ASSERT_EQ(append_to_kill_buffer(static_cast<unsigned char>(c)), TRUE);
    }

    // The text is before with a part of `inserted` from its start put in at offset.
    static void expect_inserted_part(const std::string& got, const std::string& before, size_t offset,
                                     const std::string& inserted, bool whole) {
        ASSERT_GE(got.size(), before.size());
        const size_t part = got.size() - before.size();
        ASSERT_LE(part, inserted.size()) << got;
        if (whole) ASSERT_EQ(part, inserted.size());
        EXPECT_EQ(got, before.substr(0, offset) + inserted.substr(0, part) + before.substr(offset)) << got;
    }
};

TEST_F(OutOfMemory, EveryAllocationOfAYank) {
    const std::string kill = "12\n" + std::string(300, 'k') + "\n\n6";
    const std::string before = "abc\ndef\ngh\n";
    const int failures = fail_each_allocation(
        [&] {
            set_text(before);
            set_kill(kill);
            set_point(1, 1);
        },
        [] { return yank(TRUE, 3); },
        [&](int status, bool failed) {
            EXPECT_EQ(status, failed ? FALSE : TRUE);
            if (failed) EXPECT_EQ(message(), "[OUT OF MEMORY]");
            expect_inserted_part(buffer_text(), before, 5, kill + kill + kill, !failed);
            // The kill buffer is not spent by a failed yank.
            std::string kept;
            for (const KillChunk* c = kill_head; c; c = c->next)
                kept.append(reinterpret_cast<const char*>(c->data), size_t(c == kill_tail ? kill_tail_used : KILL_CHUNK_SIZE));
            EXPECT_EQ(kept, kill);
        });
    EXPECT_GE(failures, 5);
}

TEST_F(OutOfMemory, EveryAllocationOfAnInsertion) {
    const std::string text = "one\n" + std::string(200, 'l') + "\nthree\n\nfive";
    const std::string before = "ab\ncd\n";
    int32_t inserted = 0;
    const int failures = fail_each_allocation(
        [&] {
            set_text(before);
            set_point(0, 1);
            inserted = -1;
        },
        [&] { return insert_text(text.data(), int32_t(text.size()), inserted); },
        [&](int status, bool failed) {
            EXPECT_EQ(status, failed ? FALSE : TRUE);
            if (failed) EXPECT_EQ(message(), "[OUT OF MEMORY]");
            ASSERT_GE(inserted, 0);
            EXPECT_EQ(buffer_text(), "a" + text.substr(0, size_t(inserted)) + "b\ncd\n");
            if (!failed) EXPECT_EQ(inserted, int32_t(text.size()));
        });
    EXPECT_GE(failures, 3);
}

TEST_F(OutOfMemory, EveryAllocationOfAFileRead) {
    const std::string text = "one\n" + std::string(70000, 'r') + "\r\nthree\n\nfive\n";
    const std::string name = dir.file("f");
    write_bytes(name, text);
    const int failures = fail_each_allocation(
        [] {
            set_text("old\n");
            current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
        },
        [&] { return read_into_buffer(name.c_str()); },
        [&](int status, bool failed) {
            const std::string got = buffer_text();
            if (!failed) {
                EXPECT_EQ(status, TRUE);
                EXPECT_EQ(message(), "[Read 5 lines]");
                EXPECT_EQ(got, "one\n" + std::string(70000, 'r') + "\nthree\n\nfive\n");
                return;
            }
            // Whole lines only, and the buffer never keeps the file's name for a part.
            const std::string whole = "one\n" + std::string(70000, 'r') + "\nthree\n\nfive\n";
            ASSERT_EQ(whole.compare(0, got.size(), got), 0) << got.size();
            EXPECT_TRUE(got.empty() || got.back() == '\n');
            if (got.size() < whole.size()) {
                EXPECT_EQ(message().rfind("[OUT OF MEMORY, Read ", 0), 0u) << message();
                EXPECT_STREQ(current_buffer->file_name, "");
            }
        });
    EXPECT_GE(failures, 4);
}

// A replacement without a line end is made line by line from the first match on; one
// with line ends from the last match of the line back to its first.
struct ReplaceCase {
    const char* name;
    const char* replacement;
    bool from_the_end;
};

class OutOfMemoryReplace : public OutOfMemory, public ::testing::WithParamInterface<ReplaceCase> {};

// The text with the first `lines` lines wholly replaced and `k` matches of the next
// (its first or its last ones) too.
std::string replaced_so_far(const std::vector<std::string>& lines, const std::string& replacement, size_t whole,
                            size_t k, bool from_the_end) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const size_t matches = size_t(std::count(line.begin(), line.end(), 'a'));
        const size_t replace = i < whole ? matches : i == whole ? k : 0;
        size_t seen = 0;
        for (char c : line) {
            if (c == 'a') {
                ++seen;
                const bool chosen = from_the_end ? seen > matches - replace : seen <= replace;
                if (chosen) {
                    text += replacement;
                    continue;
                }
            }
            text += c;
        }
        text += '\n';
    }
    return text;
}

TEST_P(OutOfMemoryReplace, EveryAllocation) {
    const ReplaceCase& c = GetParam();
    const std::vector<std::string> lines = {"xaxaxa", std::string(40, 'a'), "bab", "", std::string(30, 'a') + "b"};
    std::string before;
    for (const std::string& l : lines) before += l + "\n";
    const int failures = fail_each_allocation(
        [&] {
            set_text(before);
            // The answers: the pattern and the replacement, each ended by the meta key.
            pc().type(std::string("a\x1b") + c.replacement + "\x1b");
        },
        [] { return replace_string(FALSE, 1); },
        [&](int status, bool failed) {
            const std::string got = buffer_text();
            pc().keys.clear();
            // Without room for the places of a line's matches they are replaced one by
            // one: a failure need not end the command.
            if (status == TRUE) {
                EXPECT_EQ(got, replaced_so_far(lines, c.replacement, lines.size(), 0, c.from_the_end));
                EXPECT_EQ(message(), "74 substitutions");
                return;
            }
            ASSERT_TRUE(failed);
            EXPECT_EQ(status, FALSE);
            EXPECT_EQ(message(), "%Out of memory while inserting");
            // Replacements made so far stay; none is left half made.
            bool made_so_far = false;
            for (size_t whole = 0; whole < lines.size() && !made_so_far; ++whole)
                for (size_t k = 0; k <= lines[whole].size() && !made_so_far; ++k)
                    made_so_far = got == replaced_so_far(lines, c.replacement, whole, k, c.from_the_end);
            EXPECT_TRUE(made_so_far) << got;
        });
    EXPECT_GE(failures, 3);
}

INSTANTIATE_TEST_SUITE_P(Replacements, OutOfMemoryReplace,
                         ::testing::Values(ReplaceCase{"Longer", "LONGER", false},
                                           ReplaceCase{"WithLineEnds", "N\nL\n", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole commands as typed, the screen updated between them: none of them takes
// anything from the general heap, whose exhaustion would otherwise end the editor.
TEST_F(OutOfMemory, TypedCommandsTakeNothingFromTheGeneralHeap) {
    struct Typed {
        const char* what;
        std::string keys;
        std::string main_after;  // the text of the buffer "main" afterwards
    };
    const Typed sessions[] = {
        {"typing", "hello world\rsecond line of text\rthird\r", "hello world\nsecond line of text\nthird\n\n"},
        {"searches", "\x13world\x1b\x12hello\x1b", "hello world\nsecond line of text\nthird\n\n"},
        {"a replace", std::string("\x1br") + "o\x1b" "0\x1b", "hell0 w0rld\nsec0nd line 0f text\nthird\n\n"},
        {"a query replace", std::string("\x1b<\x1b\x12") + "0\x1b" "OO\x1b" "y!",
         "hellOO wOOrld\nsecOOnd line OOf text\nthird\n\n"},
        {"an incremental search", "\x18sthir\x1b", "hellOO wOOrld\nsecOOnd line OOf text\nthird\n\n"},
        {"windows", "\x18" "2\x18o\x18o", "hellOO wOOrld\nsecOOnd line OOf text\nthird\n\n"},
        // Two lines copied and yanked twice after themselves, then all up to there killed.
        {"the region and the kill", "\x1b<\x1b \x0e\x0e\x1bw\x19\x19\x17", "third\n\n"},
        // The replay is read before the key after it (^B).
        {"a keyboard macro", "\x18(abc\r\x18)\x18" "e\x02", "abc\nabc\nthird\n\n"},
        {"a paragraph filled", "\x1bq", "abc abc third\n\n"},
        {"a named command", "\x1bxend-of-file\r", "abc abc third\n\n"},
        {"the buffer list", "\x18\x02", "abc abc third\n\n"},
        {"a word list", "\x1b" "aline\r", "abc abc third\n\n"},
        // The line read into a variable and put in again, a script's daily bread.
        {"the macro language", "\x18" "bmain\r\x1b<long enough to be kept apart: \x1b<"
                               "\x1bxexecute-command-line\rset %kept $line\r"
                               "\x1bxexecute-command-line\rinsert-string %kept\r",
         "long enough to be kept apart: abc abc thirdlong enough to be kept apart: abc abc third\n\n"},
    };
    for (const Typed& t : sessions) {
        SCOPED_TRACE(t.what);
        pc().type(t.keys);
        host::general_heap().counted = 0;
        host::general_heap().watching = true;
        bool asked_for_more = false;
        try {
            while (!pc().keys.empty()) command_loop_turn();
            update_display(FALSE);
        } catch (const host::KeyQueueEmpty&) {
            asked_for_more = true;
        }
        host::general_heap().watching = false;
        EXPECT_FALSE(asked_for_more) << "the commands asked for more keys";
        EXPECT_EQ(host::general_heap().counted, 0);
        pc().keys.clear();
        // The commands did their work.
        const Buffer* main = find_buffer("main", FALSE, 0);
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(buffer_text(main), t.main_after);
    }
}

// The text matters most when memory has run out: a save takes nothing from the
// host's heap, and leaves it as it found it.
TEST_F(OutOfMemory, SavingNeedsNoMemory) {
    const std::string name = dir.file("saved");
    write_bytes(name, "old\n");
    ASSERT_EQ(read_into_buffer(name.c_str()), TRUE);
    set_text("all of\nthe text\n" + std::string(300000, 's'));
    current_buffer->flags |= BUFFER_CHANGED;
    const long live = pc().live_allocations;
    pc().fail_allocations = 1 << 30;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    pc().fail_allocations = 0;
    EXPECT_EQ(read_bytes(name), "all of\nthe text\n" + std::string(300000, 's') + "\n");
    EXPECT_EQ(message(), "[Wrote 3 lines]");
    EXPECT_FALSE(current_buffer->flags & BUFFER_CHANGED);
    EXPECT_EQ(pc().live_allocations, live);
    // And the next save, with memory again, as ever.
    set_text("again\n");
    current_buffer->flags |= BUFFER_CHANGED;
    const long live_again = pc().live_allocations;
    EXPECT_EQ(save_file(FALSE, 1), TRUE);
    EXPECT_EQ(read_bytes(name), "again\n");
    EXPECT_EQ(pc().live_allocations, live_again);
}

// A save whose every allocation of the general heap (the file layer's names and the
// held text of a save in place) fails in turn: the save fails with its reason, the
// file and its directory stay as they were, and the buffer stays changed.
TEST_F(OutOfMemory, EveryGeneralAllocationOfASave) {
    const std::string name = dir.file("saved");
    write_bytes(name, "old text\n");
    for (bool in_place : {false, true}) {
        // A second name makes the file one that is written in place.
        const std::string other = dir.file("other name");
        if (in_place) ASSERT_EQ(::link(name.c_str(), other.c_str()), 0);
        for (int skip = 0;; ++skip) {
            SCOPED_TRACE(std::string(in_place ? "in place, " : "") + "general allocation " + std::to_string(skip));
            current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
            ASSERT_EQ(read_into_buffer(name.c_str()), TRUE);
            set_text("new text\nin two lines\n");
            current_buffer->flags |= BUFFER_CHANGED;
            host::general_heap().skip = skip;
            host::general_heap().fail = 1;
            host::general_heap().watching = true;
            const int status = save_file(FALSE, 1);
            host::general_heap().watching = false;
            const bool failed = host::general_heap().fail == 0;
            host::general_heap() = host::GeneralHeapSwitches{};
            const std::vector<std::string> entries = dir.entries();
            EXPECT_EQ(entries.size(), in_place ? 2u : 1u) << "a temporary file was left";
            if (!failed) {
                EXPECT_EQ(status, TRUE);
                EXPECT_EQ(read_bytes(name), "new text\nin two lines\n");
                break;
            }
            EXPECT_EQ(status, FALSE);
            EXPECT_NE(message().find("Out of memory"), std::string::npos) << message();
            EXPECT_EQ(read_bytes(name), "old text\n");
            EXPECT_TRUE(current_buffer->flags & BUFFER_CHANGED);
            if (HasFailure()) break;
        }
        write_bytes(name, "old text\n");
        if (in_place) ::unlink(other.c_str());
    }
}

}  // namespace
