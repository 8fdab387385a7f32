#include "macro/values.h"

#include <gtest/gtest.h>

namespace {

TEST(TextToInt, ReadsSignedDecimalsThatWrapIn16Bits) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"12", 12},   {" \t9", 9},       {"-+5", -5},  {"+-5", 0},         {"+7", 7},
        {"", 0},      {"-", 0},          {"7a", 0},    {"12 ", 0},         {"32767", 32767},
        {"32768", -32768}, {"-32768", -32768}, {"65537", 1}, {"0012", 12},
    };
    for (const Case& c : cases) EXPECT_EQ(text_to_int(c.text), c.value) << '"' << c.text << '"';
}

}  // namespace
