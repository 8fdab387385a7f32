/*
 * Checks the macro language's value helpers against exact results: text to 16-bit and 32-bit
 * numbers, numbers and flags back to text, ASCII case, absolute value, the random sequence and
 * substring search. Table loops quote the tested text on failure, so the bad row can be found.
 * Only the substring test needs the editor fixture, because that search obeys the current buffer's
 * modes.
 */
#include "macro/values.h"

#include <gtest/gtest.h>

#include <string>

#include "core/modes.h"
#include "support/editor_fixture.h"

namespace {

TEST(TextToInt, ReadsSignedDecimalsThatWrapIn16Bits) {
    // A plus may follow a minus but not the reverse, and one stray character, even a trailing
    // blank, makes the whole text 0. Larger numbers keep their low 16 bits: 65537 - 65536 = 1.
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},   {" \t9", 9},       {"-+5", -5},  {"+-5", 0},         {"+7", 7},
        {"", 0},      {"-", 0},          {"7a", 0},    {"12 ", 0},         {"32767", 32767},
        {"32768", -32768}, {"-32768", -32768}, {"65537", 1}, {"0012", 12}, {"ERROR", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_int(c.text), c.value) << '"' << c.text << '"';
}

TEST(TextToLong, ReadsTheSameTextsIn32Bits) {
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"70000", 70000}, {" \t-70000", -70000}, {"-+5", -5},     {"+-5", 0},           {"7a", 0},
        {"12 ", 0},       {"", 0},              {"2147483647", 2147483647}, {"2147483648", INT32_MIN},
        {"4294967297", 1}, {"65537", 65537},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text_to_long(c.text), c.value) << '"' << c.text << '"';
        // The 16-bit reading is the low half of the 32-bit one.
        EXPECT_EQ(text_to_int(c.text), int16_t(uint16_t(uint32_t(c.value)))) << '"' << c.text << '"';
    }
}

TEST(IntToText, WritesDecimalsWithTheirSign) {
    EXPECT_STREQ(int_to_text(-32768), "-32768");
    EXPECT_STREQ(int_to_text(0), "0");
    EXPECT_STREQ(int_to_text(-5), "-5");
    EXPECT_STREQ(int_to_text(32767), "32767");
    EXPECT_STREQ(long_to_text(100000), "100000");
    EXPECT_EQ(text_to_int(int_to_text(-1234)), -1234);
}

TEST(TextToBool, FirstLetterOrNumber) {
    // Only a capital T or a nonzero number counts as true, so "true" gives 0 and "-1" gives 1.
    struct Case {
        const char* text;
        int flag;
    } cases[] = {
        {"TRUE", 1}, {"true", 0}, {"FALSE", 0}, {"false", 0}, {"Tx", 1}, {"Foo", 0},
        {"F1", 0},   {"2", 1},    {"-1", 1},    {"0", 0},     {"", 0},   {"ERROR", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_bool(c.text), c.flag) << '"' << c.text << '"';
    EXPECT_STREQ(bool_to_text(7), "TRUE");
    EXPECT_STREQ(bool_to_text(0), "FALSE");
}

TEST(AsciiCase, OnlyAsciiLettersChange) {
    // The space after \xc4 ends the hex escape, which would otherwise take in the 9.
    char text[] = "aZ\xe4\xc4 9q";
    EXPECT_STREQ(to_upper_ascii(text), "AZ\xe4\xc4 9Q");
    EXPECT_STREQ(to_lower_ascii(text), "az\xe4\xc4 9q");
}

TEST(AbsValue, MinimumStays) {
    // 32768 does not fit in 16 bits, so the minimum comes back unchanged.
    EXPECT_EQ(abs_value(-32768), -32768);
    EXPECT_EQ(abs_value(-5), 5);
    EXPECT_EQ(abs_value(5), 5);
}

TEST(NextRandom, SequenceFromSeedZero) {
    random_seed = 0;
    EXPECT_EQ(next_random(), 10007);
    EXPECT_EQ(next_random(), 3914);
    EXPECT_EQ(next_random(), 4207);
    EXPECT_EQ(next_random(), 24242);
    EXPECT_EQ(random_seed, 24242);
    reset_values();
    EXPECT_EQ(random_seed, 0);
}

class FindSubstring : public EditorTest {};

TEST_F(FindSubstring, CaseFoldsUnlessExact) {
    EXPECT_EQ(find_substring("hello", "LL"), 3);
    // Positions count from 1 and 0 means no match. An empty pattern matches at 1, except in empty
    // text.
    EXPECT_EQ(find_substring("abc", ""), 1);
    EXPECT_EQ(find_substring("", ""), 0);
    EXPECT_EQ(find_substring("abc", "abcd"), 0);
    EXPECT_EQ(find_substring("aab", "ab"), 2);
    // The folding cases must run before this, since the mode stays on for the rest of the test.
    current_buffer->modes |= MODE_EXACT;
    EXPECT_EQ(find_substring("hello", "LL"), 0);
    EXPECT_EQ(find_substring("heLLo", "LL"), 3);
}

}  // namespace
