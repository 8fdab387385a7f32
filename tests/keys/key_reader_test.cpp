/*
 * Tests the key reader at three levels: read_raw_key delivers single characters, read_one_key
 * joins a zero byte with the scan code after it and sets the flags, and read_command_key folds the
 * meta and ^X prefixes into one code. Input is queued with pc().type. Recording and playing a
 * macro happen as a side effect of these reads, so the macro tests call begin_macro or
 * execute_macro first and then read, watching key_macro, key_macro_end and key_macro_state.
 */
#include "keys/key_reader.h"

#include <string>

#include "core/command_loop.h"
#include "core/status.h"
#include "keys/command_table.h"
#include "keys/key_macro.h"
#include "screen/terminal.h"
#include "support/editor_fixture.h"

namespace {

using namespace std::string_literals;

class KeyReaderTest : public EditorTest {};

TEST_F(KeyReaderTest, OneKeyGivesControlAndExtendedKeysTheirFlags) {
    // A control character gets 0x0100 and is raised by 0x40: 0x01 becomes 0x0141. A zero byte adds
    // 0x0800 to the next one, so 0x3B gives 0x083B, and 0x1F gets both flags and becomes 0x095F.
    // The s suffix keeps the zero bytes, at which a plain literal would end.
    struct Case {
        std::string bytes;
        KeyCode code;
    } cases[] = {
        {"\x01", 0x0141}, {"\r", 0x014D},      {"\b", 0x0148},     {"\x1b", 0x015B},
        {"\x7f", 0x007F}, {"\xe4", 0x00E4},    {"a", 0x0061},      {"\0;"s, 0x083B},
        {"\0\x1f"s, 0x095F}, {"\0\x84"s, 0x0884}, {"\0\0"s, 0x0940},
    };
    for (const Case& c : cases) {
        pc().type(c.bytes);
        EXPECT_EQ(read_one_key(), c.code) << std::hex << c.code;
        EXPECT_TRUE(pc().keys.empty());
    }
}

TEST_F(KeyReaderTest, CommandKeyFoldsThePrefixes) {
    // Meta adds 0x0200 and ^X adds 0x0400, and a letter after either is made a capital: ESC a is
    // 0x0241, while q alone stays 0x0071. After one prefix the other is an ordinary control key,
    // so ESC ^X is 0x0358. The literals are split because "\x1ba" would read the a as another hex
    // digit.
    struct Case {
        std::string bytes;
        KeyCode code;
    } cases[] = {
        {"\x1b" "a", 0x0241},      {"\x1b" "A", 0x0241},      {"\x1b\x03", 0x0343},
        {"\x1b[A", 0x0841},        {"\x1b\0;"s, 0x0A3B},      {"\x1b\0W"s, WRAP_HOOK_KEY},
        {"\x1b\0C"s, COMMAND_HOOK_KEY}, {"\x1b\0R"s, READ_HOOK_KEY},
        {"\x18" "b", 0x0442},      {"\x18\x02", 0x0542},      {"\x18\x1b", 0x055B},
        {"\x1b\x18", 0x0358},      {"\x18\0;"s, 0x0C3B},      {"\x1b[\x01", 0x0941},
        {"\x1b" "z", 0x025A},      {"q", 0x0071},
    };
    for (const Case& c : cases) {
        pc().type(c.bytes);
        EXPECT_EQ(read_command_key(), c.code) << std::hex << c.code;
        // Nothing may be left over, or the next case would begin with bytes of this one.
        EXPECT_TRUE(pc().keys.empty());
    }
}

TEST_F(KeyReaderTest, TheHookKeysTypedAfterMetaRunTheirBindings) {
    pc().type("\x1b\0C"s);
    EXPECT_EQ(function_for_key_code(read_command_key()), nop);
}

TEST_F(KeyReaderTest, AReboundMetaKeyLeavesEscapeAnOrdinaryKey) {
    meta_key = 0x015D;  // ^]
    // Three bytes but two keys: ESC comes back alone, then ^] and a fold into one code.
    pc().type("\x1b\x1d" "a");
    EXPECT_EQ(read_command_key(), 0x015B);
    EXPECT_EQ(read_command_key(), 0x0241);
}

TEST_F(KeyReaderTest, AKeyThatIsBothPrefixesActsAsMeta) {
    ctlx_key = meta_key;
    pc().type("\x1b" "b");
    // The result has the meta flag 0x0200, not the 0x0400 of ^X.
    EXPECT_EQ(read_command_key(), 0x0242);
}

TEST_F(KeyReaderTest, BindingKeyIsRawOnlyWhenAsked) {
    pc().type("\x1b" "a" "\x1b" "a");
    EXPECT_EQ(read_binding_key(FALSE), 0x0241);
    // The raw read takes ESC alone and leaves the a for the next call, which returns it as a small
    // letter.
    EXPECT_EQ(read_binding_key(TRUE), 0x015B);
    EXPECT_EQ(read_binding_key(TRUE), 0x0061);
}

TEST_F(KeyReaderTest, EveryReadGoesThroughTheTerminalRecord) {
    // Static because the lambda below captures nothing and could not reach a local variable; set
    // to zero separately for when the test is repeated.
    static int handed_back;
    handed_back = 0;
    pc().type("b");
    terminal.get_char = [] {
        // The replacement puts the console function back on its first call. The second read gets b
        // only if the reader looks at terminal.get_char again each time.
        terminal.get_char = console_get_char;
        ++handed_back;
        return int('a');
    };
    EXPECT_EQ(read_raw_key(), 'a');
    EXPECT_EQ(read_raw_key(), 'b');
    EXPECT_EQ(handed_back, 1);
    EXPECT_EQ(last_key, 'b');
}

TEST_F(KeyReaderTest, RecordingKeepsTheFirst255CharactersWithOneBeepAndReplaysThemNTimes) {
    ASSERT_EQ(begin_macro(FALSE, 1), TRUE);
    std::string typed;
    for (int i = 0; i < 300; ++i) typed += char('a' + i % 26);
    pc().type(typed);
    int beeps_before = pc().beeps;
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(read_raw_key(), uint16_t(typed[size_t(i)])) << i;
        // Index 253 is the 254th character and still silent; index 254 is the 255th, which fills
        // the recording and beeps. The 45 after it are delivered without another beep.
        if (i == 253) {
            EXPECT_EQ(pc().beeps, beeps_before);
        }
        if (i == 254) {
            EXPECT_EQ(pc().beeps, beeps_before + 1);
        }
    }
    EXPECT_EQ(pc().beeps, beeps_before + 1);
    EXPECT_EQ(key_macro_state, MACRO_STOPPED);
    EXPECT_EQ(key_macro_end - key_macro, 255);

    ASSERT_EQ(execute_macro(TRUE, 3), TRUE);
    pc().type("!");
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 255; ++i) ASSERT_EQ(read_raw_key(), uint16_t(typed[size_t(i)])) << pass << ' ' << i;
    // The last played character does not end the playing; the next read does, when it finds
    // nothing left and turns to the keyboard.
    EXPECT_EQ(key_macro_state, MACRO_PLAYING);
    EXPECT_EQ(read_raw_key(), '!');
    EXPECT_EQ(key_macro_state, MACRO_STOPPED);
    EXPECT_EQ(last_key, '!');  // played characters are not the last key
}

TEST_F(KeyReaderTest, AFullRecordingEndsBeforeTheZeroOfAnExtendedKey) {
    ASSERT_EQ(begin_macro(FALSE, 1), TRUE);
    // After 254 characters one entry is free, but an extended key needs two, so neither its zero
    // nor its scan code is recorded.
    pc().type(std::string(254, 'x') + "\0;"s + "y");
    for (int i = 0; i < 254; ++i) ASSERT_EQ(read_one_key(), 'x');
    int beeps_before = pc().beeps;
    EXPECT_EQ(read_one_key(), 0x083B);  // the key itself still arrives whole
    EXPECT_EQ(pc().beeps, beeps_before + 1);
    EXPECT_EQ(key_macro_state, MACRO_STOPPED);
    EXPECT_EQ(key_macro_end - key_macro, 254);
    EXPECT_EQ(read_one_key(), 'y');

    ASSERT_EQ(execute_macro(TRUE, 1), TRUE);
    pc().type("z");
    for (int i = 0; i < 254; ++i) ASSERT_EQ(read_one_key(), 'x');
    EXPECT_EQ(read_one_key(), 'z');
}

TEST_F(KeyReaderTest, AnExtendedKeyWhoseScanCodeFillsTheRecordingIsKeptWhole) {
    ASSERT_EQ(begin_macro(FALSE, 1), TRUE);
    // Here two entries are free, just enough for the zero byte and its scan code: 253 + 2 = 255.
    pc().type(std::string(253, 'x') + "\0\0"s + "y");
    for (int i = 0; i < 253; ++i) read_one_key();
    EXPECT_EQ(read_one_key(), 0x0940);  // scan code 0 is not the start of another key
    EXPECT_EQ(key_macro_end - key_macro, 255);
    EXPECT_EQ(key_macro_state, MACRO_STOPPED);
}

TEST_F(KeyReaderTest, PlayingAMacroNeverRecordedReadsTheKeyboard) {
    // Playing an empty macro succeeds, and the count of 2 must not keep the reader going round
    // without a character.
    ASSERT_EQ(execute_macro(TRUE, 2), TRUE);
    pc().type("k");
    EXPECT_EQ(read_raw_key(), 'k');
    EXPECT_EQ(key_macro_state, MACRO_STOPPED);
}

TEST_F(KeyReaderTest, ARecordingKeepsExtendedKeysAsTwoEntries) {
    ASSERT_EQ(begin_macro(FALSE, 1), TRUE);
    pc().type("\x1b" "f" "\0H"s);
    EXPECT_EQ(read_command_key(), 0x0246);
    EXPECT_EQ(read_command_key(), 0x0848);
    ASSERT_EQ(end_macro(FALSE, 1), TRUE);
    // The entries are raw characters, ESC, f, 0 and H, so the folding is done again on playing.
    // key_macro_end marks the end, which lets a zero stand in the middle.
    ASSERT_EQ(key_macro_end - key_macro, 4);
    EXPECT_EQ(key_macro[2], 0);
    EXPECT_EQ(key_macro[3], 'H');
    ASSERT_EQ(execute_macro(TRUE, 2), TRUE);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(read_command_key(), 0x0246);
        EXPECT_EQ(read_command_key(), 0x0848);
    }
    pc().type("e");
    EXPECT_EQ(read_command_key(), 'e');
}

}  // namespace
