// What the real host keeps for standard error until the program ends.
#include "host/real/kept_notes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/fake/fake_host.h"

namespace {

std::string shown;
void show(const char* bytes, size_t length) { shown.append(bytes, length); }

class KeptNotes : public ::testing::Test {
protected:
    void SetUp() override {
        host::fake().reset();
        shown.clear();
    }
    void TearDown() override { host::fake().reset(); }
};

// Kept and shown where no memory is left: every allocation would fail.
TEST_F(KeptNotes, AreShownAsTextWithTheirLineEnds) {
    static char out[256];
    static size_t out_length = 0;
    EXPECT_FALSE(host::notes_kept());
    host::fake().fail_allocations = 1 << 30;
    host::standard_allocations_counted = true;
    bool threw = false;
    try {
        host::keep_note("quelm: a\x1b[2J");
        host::keep_note(" saved\n");
        host::keep_note("second\x07line\n");
        host::show_kept_notes([](const char* bytes, size_t length) {
            if (length > sizeof out - out_length) length = sizeof out - out_length;
            std::memcpy(out + out_length, bytes, length);
            out_length += length;
        });
    } catch (...) {
        threw = true;
    }
    host::standard_allocations_counted = false;
    host::fake().fail_allocations = 0;
    EXPECT_FALSE(threw);
    EXPECT_TRUE(host::notes_kept());
    EXPECT_EQ(std::string(out, out_length), "quelm: a^[[2J saved\nsecond^Gline\n");
}

// Past their room the notes end at the last whole line, and say that more were lost.
TEST_F(KeptNotes, PastTheirRoomEndAtAWholeLine) {
    std::string given;
    for (int i = 0; given.size() < 400 * 1024; ++i) {
        std::string line = "quelm: buffer " + std::to_string(i) + " saved to a long long name\n";
        // A line in two notes, as a caller builds one.
        host::keep_note(line.substr(0, 10).c_str());
        host::keep_note(line.substr(10).c_str());
        given += line;
    }
    host::keep_note("last\n");
    host::show_kept_notes(show);
    const std::string lost = "quelm: more notes were lost: no room was left for them\n";
    ASSERT_GT(shown.size(), lost.size());
    std::string kept = shown.substr(0, shown.size() - lost.size());
    EXPECT_EQ(shown.substr(kept.size()), lost);
    EXPECT_GT(kept.size(), 200u * 1024);
    EXPECT_EQ(given.compare(0, kept.size(), kept), 0);
    EXPECT_EQ(given[kept.size() - 1], '\n');
}

}  // namespace
