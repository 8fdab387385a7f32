// What reaches the terminal outside the editor's screen: names shown as text.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "host/host.h"

namespace {

using namespace std::string_literals;

// The character type of a locale for the test, the one before put back after.
class CharacterLocale {
public:
    explicit CharacterLocale(const char* name) : kept_(std::setlocale(LC_CTYPE, nullptr)) {
        set_ = std::setlocale(LC_CTYPE, name) != nullptr;
    }
    ~CharacterLocale() { std::setlocale(LC_CTYPE, kept_.c_str()); }
    CharacterLocale(const CharacterLocale&) = delete;
    CharacterLocale& operator=(const CharacterLocale&) = delete;
    bool set() const { return set_; }

private:
    std::string kept_;
    bool set_ = false;
};

struct Shown {
    const char* name;
    std::string text;
    std::string in_utf8;    // as shown in a UTF-8 locale
    std::string in_c;       // as shown in the C locale
};

void PrintTo(const Shown& c, std::ostream* os) { *os << c.name; }

const Shown names[] = {
    {"ESC", "\x1b", "^[", "^["},
    {"a CSI sequence that colours and clears", "\x1b[41mX\x1b[2J", "^[[41mX^[[2J", "^[[41mX^[[2J"},
    {"a title-setting sequence ended by a bell", "\x1b]0;owned\x07", "^[]0;owned^G", "^[]0;owned^G"},
    {"NUL, a tab and a line end in a name", "a\0b\tc\nd"s, "a^@b^Ic^Jd", "a^@b^Ic^Jd"},
    {"DEL", "\x7f", "^?", "^?"},
    {"the C1 CSI as a byte of its own", "\x9b" "2J", "\\2332J", "\\2332J"},
    {"the first and last C1 bytes", "\x80\x9f", "\\200\\237", "\\200\\237"},
    {"the C1 CSI written in UTF-8", "\xc2\x9b", "\\302\\233", "\\302\\233"},
    {"a continuation byte with no lead", "a\xa9", "a\\251", "a\\251"},
    {"a sequence cut short at the end", "a\xc3", "a\\303", "a\\303"},
    {"a sequence cut short by ASCII", "\xe2\x82z", "\\342\\202z", "\\342\\202z"},
    {"an overlong '/'", "\xc0\xaf", "\\300\\257", "\\300\\257"},
    {"a letter of UTF-8", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt", "caf\\303\\251.txt"},
    {"signs that look like escapes", "a^[b\\033", "a^[b\\033", "a^[b\\033"},
};

class PrintableText : public ::testing::TestWithParam<Shown> {};

TEST_P(PrintableText, InAUtf8Locale) {
    CharacterLocale utf8("C.UTF-8");
    if (!utf8.set()) GTEST_SKIP() << "no C.UTF-8 locale here";
    EXPECT_EQ(host::printable_text(GetParam().text), GetParam().in_utf8);
}

TEST_P(PrintableText, InTheCLocale) {
    CharacterLocale c("C");
    ASSERT_TRUE(c.set());
    EXPECT_EQ(host::printable_text(GetParam().text), GetParam().in_c);
}

// Shown a few bytes at a time, as where no memory is left, a name comes out the
// same, no piece longer than its room, and no letter or escape cut in two.
TEST_P(PrintableText, APieceAtATimeIsTheSame) {
    CharacterLocale utf8("C.UTF-8");
    if (!utf8.set()) GTEST_SKIP() << "no C.UTF-8 locale here";
    for (size_t room : {8u, 9u, 11u}) {
        std::string_view rest = GetParam().text;
        std::string joined;
        while (!rest.empty()) {
            char piece[16];
            size_t shown = 99;
            size_t taken = host::printable_piece(rest, piece, room, shown);
            ASSERT_GT(taken, 0u);
            ASSERT_LE(shown, room);
            // Each piece is what its bytes show by themselves.
            EXPECT_EQ(std::string(piece, shown), host::printable_text(rest.substr(0, taken)));
            joined.append(piece, shown);
            rest.remove_prefix(taken);
        }
        EXPECT_EQ(joined, GetParam().in_utf8) << "room " << room;
    }
}

INSTANTIATE_TEST_SUITE_P(Names, PrintableText, ::testing::ValuesIn(names));

TEST(PrintableTextOfANote, KeepsItsLineEndsWhenAsked) {
    CharacterLocale utf8("C.UTF-8");
    if (!utf8.set()) GTEST_SKIP() << "no C.UTF-8 locale here";
    const std::string note = "quelm: \x1b[2J saved\nquelm: \xc3\xa9\r\n";
    EXPECT_EQ(host::printable_text(note, true), "quelm: ^[[2J saved\nquelm: \xc3\xa9^M\n");
    EXPECT_EQ(host::printable_text(note), "quelm: ^[[2J saved^Jquelm: \xc3\xa9^M^J");
    // Shown once, it shows the same again: a name shown as text inside a note is not
    // changed by the note's own showing.
    EXPECT_EQ(host::printable_text(host::printable_text(note), true), host::printable_text(note));
}

}  // namespace
