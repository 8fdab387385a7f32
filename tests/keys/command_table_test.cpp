/*
 * Compares command_table and default_key_bindings with the complete expected tables, then tries
 * out key_bindings, the live table that starts as a copy of the defaults. The order checks accept
 * tables with gaps, while FullTables demands the same rows throughout. Loops here stop at a
 * closing row, which has an empty name in command_table and a null function in
 * default_key_bindings. The tests on the live table use the editor fixture, since
 * remove_key_binding changes that table in place.
 */
#include "keys/command_table.h"

#include <cstring>
#include <string>

#include "core/command_loop.h"
#include "keys/default_tables.h"
#include "support/editor_fixture.h"

namespace {

// Gives the position in the complete table, or -1 for an unknown name; callers must check for -1
// before they use it as an index.
int full_command_index(const char* name) {
    for (int i = 0; i < FULL_COMMAND_COUNT; ++i)
        if (std::strcmp(full_command_names[i], name) == 0) return i;
    return -1;
}

int full_binding_index(KeyCode code) {
    for (int i = 0; i < FULL_BINDING_COUNT; ++i)
        if (full_default_bindings[i].code == code) return i;
    return -1;
}

// The count is also the index of the closing row, which is how the closing row is fetched further
// down.
int present_command_count() {
    int n = 0;
    while (command_table[n].name[0]) ++n;
    return n;
}

int present_default_count() {
    int n = 0;
    while (default_key_bindings[n].function) ++n;
    return n;
}

// Walks the names itself, so the table checks that use it do not depend on
// function_for_command_name being right.
bool command_present(const char* name) {
    for (const CommandEntry* e = command_table; e->name[0]; ++e)
        if (std::strcmp(e->name, name) == 0) return true;
    return false;
}

// The tables fill up as commands are written; every row present must sit where the
// complete tables put it.
TEST(CommandTable, EveryPresentCommandIsInItsPlace) {
    // Starting at -1 lets the first row have index 0. Since each index must be greater than the
    // one before, both a swapped and a repeated row fail: 0, 2, 5 passes, while 0, 5, 2 fails at
    // the third row.
    int previous = -1;
    for (const CommandEntry* e = command_table; e->name[0]; ++e) {
        SCOPED_TRACE(e->name);
        int index = full_command_index(e->name);
        EXPECT_GE(index, 0) << "not a command of the editor";
        EXPECT_GT(index, previous) << "out of order";
        previous = index;
        EXPECT_NE(e->function, nullptr);
        // Only execute-procedure and run share a function.
        for (const CommandEntry* other = e + 1; other->name[0]; ++other)
            if (other->function == e->function) {
                // A row is compared with the later ones alone, so the shared pair turns up once,
                // with execute-procedure as the earlier row.
                EXPECT_STREQ(e->name, "execute-procedure");
                EXPECT_STREQ(other->name, "run");
            }
    }
    const CommandEntry& closing = command_table[present_command_count()];
    EXPECT_STREQ(closing.name, "");
    EXPECT_EQ(closing.function, nullptr);
}

TEST(CommandTable, EveryPresentDefaultBindingIsInItsPlace) {
    int previous = -1;
    for (const KeyBinding* b = default_key_bindings; b->function; ++b) {
        SCOPED_TRACE(testing::Message() << std::hex << b->code);
        int index = full_binding_index(b->code);
        // Must stop the test, because an index of -1 would read in front of the expected table
        // below.
        ASSERT_GE(index, 0) << "not a default key";
        EXPECT_GT(index, previous) << "out of order";
        previous = index;
        const char* expected = full_default_bindings[index].command;
        // An unknown name would make the next check fail too, with a null function; this one tells
        // the reason.
        EXPECT_TRUE(command_present(expected)) << expected << " is bound but has no name";
        EXPECT_EQ(b->function, function_for_command_name(expected)) << "bound to the wrong command";
    }
}

TEST(CommandTable, APresentCommandHasAllItsDefaultKeys) {
    for (const ExpectedBinding& expected : full_default_bindings) {
        // The reverse of the test before: that one starts from the rows present, this one from the
        // expected keys, so a forgotten key is found. Commands not in the table are passed over.
        if (!command_present(expected.command)) continue;
        SCOPED_TRACE(expected.command);
        bool found = false;
        for (const KeyBinding* b = default_key_bindings; b->function; ++b)
            if (b->code == expected.code) found = true;
        EXPECT_TRUE(found) << "default key " << expected.text << " missing";
    }
}

// Every command exists: the tables are exactly the full ones.
TEST(CommandTable, FullTables) {
    // The counts must agree before the loop runs, or it would index past the end of the shorter
    // table.
    ASSERT_EQ(present_command_count(), FULL_COMMAND_COUNT);
    for (int i = 0; i < FULL_COMMAND_COUNT; ++i) EXPECT_STREQ(command_table[i].name, full_command_names[i]);
    ASSERT_EQ(present_default_count(), FULL_BINDING_COUNT);
    for (int i = 0; i < FULL_BINDING_COUNT; ++i) {
        EXPECT_EQ(default_key_bindings[i].code, full_default_bindings[i].code) << i;
        EXPECT_EQ(default_key_bindings[i].function,
                  function_for_command_name(full_default_bindings[i].command))
            << i;
    }
}

class BindingTableTest : public EditorTest {};

TEST_F(BindingTableTest, StartsWithTheDefaultsAndZerosAfterThem) {
    int live = present_default_count();
    EXPECT_EQ(live_binding_count(), live);
    for (int i = 0; i < live; ++i) {
        EXPECT_EQ(key_bindings[i].code, default_key_bindings[i].code);
        EXPECT_EQ(key_bindings[i].function, default_key_bindings[i].function);
    }
    // The free slots up to KEY_BINDINGS_SIZE must be zero in both fields.
    for (int i = live; i < KEY_BINDINGS_SIZE; ++i) {
        EXPECT_EQ(key_bindings[i].code, 0);
        EXPECT_EQ(key_bindings[i].function, nullptr);
    }
}

TEST_F(BindingTableTest, LookUps) {
    EXPECT_EQ(function_for_key_code(0x015B), nullptr);  // ESC is the meta prefix, not bound
    EXPECT_EQ(function_for_key_code(0x015D), meta_prefix);
    EXPECT_EQ(function_for_key_code(COMMAND_HOOK_KEY), nop);
    EXPECT_EQ(function_for_key_code(READ_HOOK_KEY), nop);
    EXPECT_EQ(function_for_command_name("abort-command"), abort_command);
    // Names match exactly and in full: neither other capitals nor the beginning of a name will do.
    EXPECT_EQ(function_for_command_name("Abort-Command"), nullptr);
    EXPECT_EQ(function_for_command_name("abort"), nullptr);
    EXPECT_EQ(function_for_command_name(""), nullptr);
    EXPECT_STREQ(command_name_for_function(nop), "nop");
    // The closing row of command_table has a null function as well, so a null argument must not
    // come back as its empty name.
    EXPECT_EQ(command_name_for_function(nullptr), nullptr);
    EXPECT_STREQ(command_name_for_key_text("^G"), "abort-command");
    EXPECT_STREQ(command_name_for_key_text("M-FNC"), "nop");
    // A text whose key has no binding gives the string "ERROR", unlike the lookups above, which
    // give nullptr.
    EXPECT_STREQ(command_name_for_key_text("FN;"), "ERROR");
}

TEST_F(BindingTableTest, RemovingMovesTheLastBindingIntoTheGap) {
    int live = live_binding_count();
    // A copy, not a pointer, because the removal clears this slot.
    KeyBinding last = key_bindings[live - 1];
    KeyCode first = key_bindings[0].code;
    EXPECT_EQ(remove_key_binding(first), TRUE);
    EXPECT_EQ(key_bindings[0].code, last.code);
    EXPECT_EQ(key_bindings[0].function, last.function);
    EXPECT_EQ(key_bindings[live - 1].function, nullptr);
    EXPECT_EQ(live_binding_count(), live - 1);
    EXPECT_EQ(remove_key_binding(first), FALSE);

    // The last one itself is simply cleared.
    KeyCode now_last = key_bindings[live - 2].code;
    // With 10 bindings at the start, 9 are left in slots 0 to 8 after the first removal, so the
    // last one is in slot live - 2, which is 8.
    EXPECT_EQ(remove_key_binding(now_last), TRUE);
    EXPECT_EQ(live_binding_count(), live - 2);
    EXPECT_EQ(function_for_key_code(now_last), nullptr);
}

}  // namespace
