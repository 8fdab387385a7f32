#include "keys/key_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "keys/default_tables.h"

namespace {

std::string text_of(KeyCode code) {
    char text[KEY_TEXT_SIZE];
    key_code_to_text(code, text);
    return text;
}

TEST(KeyText, EveryDefaultCodeIsWrittenAsItsTextAndReadsBack) {
    for (const ExpectedBinding& b : full_default_bindings) {
        SCOPED_TRACE(b.text);
        EXPECT_EQ(text_of(b.code), b.text);
        // The ^X key alone has no text of its own: "^X" is the prefix with ^@.
        KeyCode expected = b.code == 0x0158 ? 0x0540 : b.code;
        EXPECT_EQ(key_text_to_code(b.text), expected);
    }
}

TEST(KeyText, WritesEachPartInItsPlace) {
    struct Case {
        KeyCode code;
        const char* text;
    } cases[] = {
        {0x0141, "^A"},   {0x015B, "^["},   {0x0343, "M-^C"},     {0x0542, "^X^B"},
        {0x0442, "^XB"},  {0x0847, "FNG"},  {0x095F, "FN^_"},     {0x0873, "FNs"},
        {0x0A57, "M-FNW"}, {0x0220, "M- "}, {0x007F, "\x7F"},     {0x0884, "FN\x84"},
        {0x0F41, "M-^XFN^A"},  // every part at once: the longest text
    };
    for (const Case& c : cases) EXPECT_EQ(text_of(c.code), c.text) << std::hex << c.code;
}

TEST(KeyText, ReadsTheAwkwardTexts) {
    struct Case {
        const char* text;
        KeyCode code;
    } cases[] = {
        {"^x", 0x0158},      // a small x escapes the prefix test: the ^X key itself
        {"^X", 0x0540},      // the prefix with the terminator as its character
        {"^Xb", 0x0442},     {"M-^C", 0x0343}, {"FNs", 0x0873},  {"FNt", 0x0874},
        {"FNv", 0x0876},     {"FN\x84", 0x0884}, {"FN^_", 0x095F}, {"^", 0x005E},
        {"^^", 0x015E},      {"a", 0x0041},    {"\x01", 0x0141}, {"", 0x0140},
        {"M-", 0x0340},      {"M- ", 0x0220},  {"\x7F", 0x007F}, {"M-a", 0x0241},
        {"^XFNA", 0x0446},   // written ^X first, read FN first: back as ^X and F
        {"FN^X", 0x0958},    // after FN the caret X is a control X, not the prefix
        {"Abc", 0x0041},     // only the first character counts
    };
    for (const Case& c : cases) EXPECT_EQ(key_text_to_code(c.text), c.code) << c.text;
}

TEST(KeyText, CharacterConversions) {
    struct Case {
        KeyCode code;
        uint16_t character;
    } to_char[] = {{0x014D, 0x000D}, {0x083B, 0x003B}, {0x095F, 0x001F},
                   {0x0341, 0x0201}, {0x0041, 0x0041}, {0x0A57, 0x0057}};
    for (const Case& c : to_char) EXPECT_EQ(key_code_to_char(c.code), c.character) << std::hex << c.code;
    EXPECT_EQ(char_to_key_code(0x0A), 0x014A);
    EXPECT_EQ(char_to_key_code(0x00), 0x0140);
    EXPECT_EQ(char_to_key_code(0x1F), 0x015F);
    EXPECT_EQ(char_to_key_code(0x20), 0x0020);
    EXPECT_EQ(char_to_key_code(0xE4), 0x00E4);
}

}  // namespace
