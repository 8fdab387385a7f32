#include "edit/columns.h"

#include "edit/word_test.h"
#include "support/editor_fixture.h"

namespace {

class ColumnsTest : public EditorTest {};

TEST_F(ColumnsTest, CurrentColumnFollowsTheDisplayRule) {
    struct Case {
        const char* text;
        int offset;
        int column;
    } cases[] = {
        {"\tab", 3, 10},      // TAB to 8, then one each
        {"\x01x", 2, 3},      // a control character takes two
        {"\x7Fx", 1, 2},      // DEL as well
        {"\xC8z", 1, 1},      // 200 takes one
        {"abc\tx", 4, 8},     // TAB from 3 to 8
        {"abcdefgh\t", 9, 16},  // TAB at a multiple of 8 goes to the next one
        {"abc", 0, 0},
    };
    for (const Case& c : cases) {
        set_text(std::string(c.text) + "\n");
        set_point(0, c.offset);
        EXPECT_EQ(current_column(), c.column) << c.text;
    }
}

TEST_F(ColumnsTest, CurrentColumnIsZeroAtTheEndOfTheBuffer) {
    set_text("abc\n");
    set_point(1, 0);
    EXPECT_EQ(current_column(), 0);
}

TEST_F(ColumnsTest, InWordTakesOnlyAsciiLettersAndDigits) {
    set_text("a7Z_ \xE9\n");
    const int expected[] = {TRUE, TRUE, TRUE, FALSE, FALSE, FALSE, FALSE};  // last: line end
    for (int offset = 0; offset <= 6; ++offset) {
        set_point(0, offset);
        EXPECT_EQ(in_word(), expected[offset]) << offset;
    }
    set_point(1, 0);  // end of the buffer
    EXPECT_EQ(in_word(), FALSE);
}

}  // namespace
