/*
 * Checks the commands that describe, bind and unbind keys. Each test queues the raw characters of
 * a keyboard, runs a command that reads them, and compares the message line, the binding table and
 * the characters left over. The table is a dense array ended by an entry without a function, so
 * the tests watch both its length and where entries move. Binding a prefix command such as
 * meta-prefix also changes the variable that key reading uses, so some tests read keys again
 * afterwards.
 */
#include "keys/binding_commands.h"

#include <string>

#include "core/command_loop.h"
#include "core/status.h"
#include "keys/command_table.h"
#include "keys/default_tables.h"
#include "keys/key_macro.h"
#include "keys/key_reader.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "support/editor_fixture.h"

namespace {

using namespace std::string_literals;

class BindingCommandTest : public EditorTest {};

TEST_F(BindingCommandTest, DescribeKeyNamesTheCommandOfATypedKey) {
    // The s suffix keeps the null byte of a function key in the string; without it the literal
    // would end there.
    struct Case {
        std::string keys;
        std::string shown;
    } cases[] = {
        {"\x07", ": describe-key ^G abort-command"},
        {"\x18(", ": describe-key ^X( begin-macro"},
        {"\x1b\0C"s, ": describe-key M-FNC nop"},
        {"\x18\x01", ": describe-key ^X^A Not Bound"},
        {"\x1b#", ": describe-key M-# Not Bound"},
    };
    for (const Case& c : cases) {
        pc().type(c.keys);
        // The result is TRUE for an unbound key too: Not Bound is an answer, not a failure.
        EXPECT_EQ(describe_key(FALSE, 1), TRUE);
        EXPECT_EQ(message(), c.shown);
        // An empty queue shows that the command read the whole key, prefixes included, and nothing
        // more.
        EXPECT_TRUE(pc().keys.empty());
        EXPECT_EQ(physical_col, int(c.shown.size()));
    }
}

TEST_F(BindingCommandTest, DescribeKeyEchoStopsBeforeTheLastColumn) {
    terminal.columns = 20;
    pc().type("\x18(");
    EXPECT_EQ(describe_key(FALSE, 1), TRUE);
    // The text up to the key is 18 characters, and 62 spaces fill the 80-column row. The space
    // after the key takes column 18, and the echo stops with the cursor at 19, so no letter of
    // begin-macro appears.
    EXPECT_EQ(pc().row_text(terminal.last_row), ": describe-key ^X(" + std::string(62, ' '));
    EXPECT_EQ(physical_col, 19);
}

// The raw characters a PC keyboard gives for a key code.
std::string bytes_for(KeyCode code) {
    // The order matters: prefixes first, then the null byte of a special key, then the key. For
    // 0x0541 this gives ^X and 0x41 - 0x40 = 1, which is ^A.
    std::string bytes;
    if (code & KEY_META) bytes += '\x1b';
    if (code & KEY_CTLX) bytes += '\x18';
    int low = code & 0xFF;
    if (code & KEY_CONTROL) low -= 0x40;
    if (code & KEY_SPECIAL) bytes += '\0';
    bytes += char(low);
    return bytes;
}

TEST_F(BindingCommandTest, EveryDefaultKeyTypedReachesItsCommand) {
    // The table ends at the first entry without a function.
    for (const KeyBinding* b = default_key_bindings; b->function; ++b) {
        if (b->code == ctlx_key) continue;  // a prefix: folded before any look-up
        const ExpectedBinding* expected = nullptr;
        for (const ExpectedBinding& e : full_default_bindings)
            if (e.code == b->code) expected = &e;
        // Stops here if a default key has no expected entry, since the lines below use the
        // pointer.
        ASSERT_NE(expected, nullptr);
        SCOPED_TRACE(expected->text);
        pc().type(bytes_for(b->code));
        EXPECT_EQ(describe_key(FALSE, 1), TRUE);
        EXPECT_EQ(message(), ": describe-key " + std::string(expected->text) + " " + expected->command);
        EXPECT_TRUE(pc().keys.empty());
    }
}

TEST_F(BindingCommandTest, DescribeKeyEchoesNothingWhileCommandsAreNotShown) {
    display_commands = false;
    message_write("before");
    pc().type("\x07");
    EXPECT_EQ(describe_key(FALSE, 1), TRUE);
    display_commands = true;
    // Empty, so the earlier text has been erased too, and not merely left alone.
    EXPECT_EQ(message(), "");
}

TEST_F(BindingCommandTest, BindToKeyAppendsANewKeyAndReplacesAnOldOneInPlace) {
    // The count is also the index of the end entry, so a new binding lands at key_bindings[live]
    // and the end moves to live + 1.
    int live = live_binding_count();
    pc().type("begin-macro\r\x18\x01");
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(message(), ": bind-to-key begin-macro ^X^A");
    EXPECT_EQ(live_binding_count(), live + 1);
    EXPECT_EQ(key_bindings[live].code, 0x0541);
    EXPECT_EQ(key_bindings[live].function, begin_macro);
    EXPECT_EQ(key_bindings[live + 1].function, nullptr);

    pc().type("\x18\x01");
    EXPECT_EQ(describe_key(FALSE, 1), TRUE);
    EXPECT_EQ(message(), ": describe-key ^X^A begin-macro");

    // The key is already in the table, so only its function changes and the count stays.
    pc().type("nop\r\x18\x01");
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(live_binding_count(), live + 1);
    EXPECT_EQ(key_bindings[live].function, nop);
}

TEST_F(BindingCommandTest, BindToKeyCompletesTheName) {
    // The space completes begin- to begin-macro and also ends the name, so no return is typed.
    pc().type("begin- \x18\x01");
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(message(), ": bind-to-key begin-macro ^X^A");
    EXPECT_EQ(function_for_key_code(0x0541), begin_macro);
}

TEST_F(BindingCommandTest, BindToKeyRefusesAnUnknownNameBeforeReadingAKey) {
    int live = live_binding_count();
    pc().type("no-such-thing\rq");
    EXPECT_EQ(bind_to_key(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[No such function]");
    EXPECT_EQ(live_binding_count(), live);
    // The q is still queued: the command gave up before it asked for a key.
    EXPECT_EQ(pc().keys.size(), 1u);
}

TEST_F(BindingCommandTest, BindingThePrefixCommandMovesTheMetaKey) {
    int live = live_binding_count();
    int slot = 0;
    while (key_bindings[slot].code != 0x015D) ++slot;
    // Copied, not referenced, because the command is about to move this entry.
    KeyBinding last = key_bindings[live - 1];
    pc().type("meta-prefix\r\x1d");
    // A prefix command has one key at a time: its old entry goes first, the last entry fills the
    // gap, and the new one is appended. The count therefore ends where it began.
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(meta_key, 0x015D);
    EXPECT_EQ(live_binding_count(), live);
    EXPECT_EQ(key_bindings[slot].code, last.code);
    EXPECT_EQ(key_bindings[live - 1].code, 0x015D);
    EXPECT_EQ(key_bindings[live - 1].function, meta_prefix);

    // The literal is split because a is a hexadecimal digit and would otherwise become part of the
    // \x1d.
    pc().type("\x1b\x1d" "a");
    EXPECT_EQ(read_command_key(), 0x015B);  // ESC is now an ordinary key, and unbound
    EXPECT_EQ(function_for_key_code(0x015B), nullptr);
    // ^] now acts as meta, and the a is folded to upper case: 0x0200 + 0x41.
    EXPECT_EQ(read_command_key(), 0x0241);
}

TEST_F(BindingCommandTest, APrefixCommandReadsItsKeyUnfolded) {
    // ESC is the meta key at this point. Read in the usual way it would wait for a second key, so
    // a prefix command must take it as it is.
    pc().type("ctlx-prefix\r\x1b");
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(ctlx_key, 0x015B);  // the same key as meta: meta wins when keys are read
    // The old key ^X loses its binding when the prefix moves.
    EXPECT_EQ(function_for_key_code(0x0158), nullptr);
    EXPECT_EQ(function_for_key_code(0x015B), ctlx_prefix);

    pc().type("abort-command\r\x1d");
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(abort_key, 0x015D);
    EXPECT_EQ(function_for_key_code(0x0147), nullptr);

    pc().type("universal-argument\r\x01");
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(universal_argument_key, 0x0141);
    EXPECT_EQ(function_for_key_code(0x0141), universal_argument);
    EXPECT_EQ(function_for_key_code(0x0155), nullptr);
}

TEST_F(BindingCommandTest, AFullTableTakesNoNewKeyButStillReplaces) {
    // Each pass overwrites the end entry, so the count grows by one until the table is full. The
    // codes rise from 0x0C41, so no two added entries are alike.
    for (KeyCode code = 0x0C41; live_binding_count() < KEY_BINDINGS_LIMIT; ++code)
        key_bindings[live_binding_count()] = {code, nop};
    ASSERT_EQ(live_binding_count(), 255);
    pc().type("begin-macro\r\x18\x01");
    EXPECT_EQ(bind_to_key(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Binding table FULL!");
    EXPECT_EQ(live_binding_count(), 255);
    // Index 255 must stay without a function, or a scan of the table would have no end.
    EXPECT_EQ(key_bindings[255].function, nullptr);
    EXPECT_EQ(function_for_key_code(0x0541), nullptr);

    // ^G is already bound, so its entry is reused and no free one is needed.
    pc().type("begin-macro\r\x07");
    EXPECT_EQ(bind_to_key(FALSE, 1), TRUE);
    EXPECT_EQ(function_for_key_code(0x0147), begin_macro);

    // A prefix command without a key still gets its key set before the refusal.
    ASSERT_EQ(remove_key_binding(0x015D), TRUE);
    // Fills the freed entry again. The loop added fewer than 256 codes from 0x0C41 on, so it
    // cannot have reached 0x0D41.
    key_bindings[live_binding_count()] = {0x0D41, nop};
    pc().type("meta-prefix\r\0;"s);
    EXPECT_EQ(bind_to_key(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Binding table FULL!");
    // The key variable has changed although the table refused the entry, so the two differ here.
    EXPECT_EQ(meta_key, 0x083B);
    EXPECT_EQ(function_for_key_code(0x083B), nullptr);
}

TEST_F(BindingCommandTest, UnbindKeyMovesTheLastBindingIntoTheGap) {
    int live = live_binding_count();
    KeyBinding last = key_bindings[live - 1];
    pc().type("\x07");
    EXPECT_EQ(unbind_key(FALSE, 1), TRUE);
    EXPECT_EQ(message(), ": unbind-key ^G");
    EXPECT_EQ(function_for_key_code(0x0147), nullptr);
    EXPECT_EQ(live_binding_count(), live - 1);
    // Finds where the former last entry went by its code; its function must have moved with it.
    int slot = 0;
    while (key_bindings[slot].code != last.code) ++slot;
    EXPECT_EQ(key_bindings[slot].function, last.function);
    // Unbinding touches the table alone; the variable that holds the abort key keeps its value.
    EXPECT_EQ(abort_key, 0x0147);  // still the abort key

    pc().type("\x07");
    EXPECT_EQ(unbind_key(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Key not bound]");
}

TEST_F(BindingCommandTest, SubstringTest) {
    EXPECT_EQ(contains_substring("case-word-lower", "word"), TRUE);
    EXPECT_EQ(contains_substring("case-word-lower", "Word"), FALSE);
    // An empty pattern is found in a name that has characters, but not in an empty name.
    EXPECT_EQ(contains_substring("nop", ""), TRUE);
    EXPECT_EQ(contains_substring("", ""), FALSE);
    EXPECT_EQ(contains_substring("ab", "abc"), FALSE);
}

}  // namespace
