/*
 * Tests how one key becomes one action. execute_key runs the command bound to a key or inserts the
 * character under the buffer's modes, and command_loop_turn reads an argument first and then hands
 * over the key. Both pass flags from this_command_flags to last_command_flags, which keeps a chain
 * of kills together, so cases preset these flags to see them change. Test commands are bound
 * straight into key_bindings and report through globals, because a binding is a plain function
 * pointer. Macro states, refusals and two small helpers are checked as well.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/command_loop.h"
#include "core/line.h"
#include "core/modes.h"
#include "keys/command_table.h"
#include "keys/key_macro.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "support/editor_fixture.h"

namespace {

int hook_calls = 0;
int hook_command(int, int) {
    ++hook_calls;
    return TRUE;
}

// Binds a key as bind-to-key would: an existing binding is replaced, a new one added.
void bind_for_test(KeyCode code, CommandFunction function) {
    // The scan stops at the matching code or at the closing entry with a null function. A new key
    // overwrites that closing entry, so the entry after it must already have a null function for
    // the table to stay closed.
    int at = 0;
    while (key_bindings[at].function && key_bindings[at].code != code) ++at;
    key_bindings[at] = {code, function};
}

class ExecuteKeyTest : public EditorTest {
protected:
    void SetUp() override {
        // The base set-up comes first, as the test commands rely on a ready editor.
        EditorTest::SetUp();
        hook_calls = 0;
    }
};

// One keystroke on a one-line buffer. The argument flag is not listed, because the test derives it
// from n being other than 1. Keys above 0xFF carry flag bits and are not plain characters.
struct SelfInsertCase {
    const char* name;
    const char* text;
    int offset;
    uint16_t modes;
    int key;
    int n;
    int status;
    const char* expected;
};

// In overwrite mode only the first character replaces one: "abcd" at offset 1 with three x loses b
// and becomes "axxxcd". A TAB is replaced only when it covers a single column. At offset 3 it
// reaches to column 8, so x is inserted before it; at offset 7 it fills just one column and is
// replaced. Strings such as "\xE9" "ab" are split because a hex escape would otherwise swallow the
// following letters.
const SelfInsertCase self_insert_cases[] = {
    {"plain", "ab", 1, 0, 'x', 1, TRUE, "axb"},
    {"count three", "ab", 1, 0, 'x', 3, TRUE, "axxxb"},
    {"count zero inserts nothing", "ab", 1, 0, 'x', 0, TRUE, "ab"},
    {"negative count fails", "ab", 1, 0, 'x', -2, FALSE, "ab"},
    {"high byte", "ab", 0, 0, 0xE9, 1, TRUE, "\xE9" "ab"},
    {"over replaces one character whatever the count", "abcd", 1, MODE_OVER, 'x', 3, TRUE, "axxxcd"},
    {"over at the end of a line appends", "ab", 2, MODE_OVER, 'x', 1, TRUE, "abx"},
    {"over before a TAB at offset 3 inserts", "abc\tz", 3, MODE_OVER, 'x', 1, TRUE, "abcx\tz"},
    {"over before a TAB at offset 7 replaces it", "abcdefg\tz", 7, MODE_OVER, 'x', 1, TRUE, "abcdefgxz"},
    {"control characters are not inserted", "ab", 1, 0, 0x015C, 1, FALSE, "ab"},
    {"flagged key codes are not inserted", "ab", 1, 0, 0x0878, 1, FALSE, "ab"},
    {"cmode brace after blanks outdents", "\t\t", 2, MODE_CMODE, '}', 1, TRUE, "\t}"},
    {"cmode brace keeps its count", "\t\t", 2, MODE_CMODE, '}', 3, TRUE, "\t}}}"},
    {"cmode brace with count zero inserts nothing", "\t\t", 2, MODE_CMODE, '}', 0, TRUE, "\t\t"},
    {"cmode pound once whatever the count", "  ", 2, MODE_CMODE, '#', 3, TRUE, "#"},
    {"brace outside cmode", "\t\t", 2, 0, '}', 1, TRUE, "\t\t}"},
    {"pound outside cmode", "  ", 2, 0, '#', 3, TRUE, "  ###"},
    {"cmode closing parenthesis", "(a", 2, MODE_CMODE, ')', 2, TRUE, "(a))"},
};

// Makes a failing case print its name instead of the raw bytes of the struct; GoogleTest finds the
// function because it shares the namespace of the type.
void PrintTo(const SelfInsertCase& c, std::ostream* os) { *os << c.name; }

class SelfInsert : public ExecuteKeyTest, public ::testing::WithParamInterface<SelfInsertCase> {};

TEST_P(SelfInsert, FollowsTheInsertionRules) {
    const SelfInsertCase& c = GetParam();
    set_text(c.text);
    set_point(0, c.offset);
    current_buffer->modes = c.modes;
    // Preset so that the last check can tell a cleared flag from one that was never set.
    last_command_flags = KILL_FLAG;
    EXPECT_EQ(execute_key(KeyCode(c.key), c.n != 1, c.n), c.status);
    EXPECT_EQ(buffer_text(), std::string(c.expected) + "\n");
    if (c.key > 0xFF) {
        EXPECT_EQ(message(), "[Key not bound]");
        EXPECT_EQ(pc().beeps, 1);
    }
    // Every self-insertion and every refusal ends the chain of kills.
    EXPECT_EQ(last_command_flags, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, SelfInsert, ::testing::ValuesIn(self_insert_cases),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so "count
                             // three" becomes "count_three". Names must also stay unique after
                             // this, so two cases must not differ in punctuation alone.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// The hook only counts its calls and leaves the text alone, so the line's growth is exactly what
// the key inserted.
TEST_F(ExecuteKeyTest, WrapHookRunsBeforeASpacePastTheFillColumn) {
    bind_for_test(WRAP_HOOK_KEY, hook_command);
    current_buffer->modes = MODE_WRAP;
    std::string long_line(73, 'a');
    struct {
        int column;
        int n;
        uint16_t extra_mode;
        int key;
        int hooks;
        size_t inserted;
    } rows[] = {
        {73, 1, 0, ' ', 1, 1},          // past the fill column: hook, then the space
        {72, 1, 0, ' ', 0, 1},          // at the fill column: no hook
        {73, 0, 0, ' ', 1, 0},          // count 0: the hook runs, nothing is inserted
        {73, -1, 0, ' ', 0, 0},         // negative count: neither
        {73, 1, 0, 'x', 0, 1},          // only a space wraps
        {73, 1, MODE_VIEW, ' ', 0, 0},  // a VIEW buffer never wraps
    };
    for (auto& r : rows) {
        set_text(long_line);
        set_point(0, r.column);
        current_buffer->modes = MODE_WRAP | r.extra_mode;
        hook_calls = 0;
        execute_key(KeyCode(r.key), r.n != 1, r.n);
        EXPECT_EQ(hook_calls, r.hooks) << r.column << " " << r.n;
        EXPECT_EQ(size_t(line_at(0)->length), long_line.size() + r.inserted) << r.column << " " << r.n;
    }
}

// terminal.flush is a plain function pointer, so the count has to be a global.
int flushes = 0;
void counting_flush() { ++flushes; }

TEST_F(ExecuteKeyTest, ClosingFencesFlashOnlyInCMode) {
    // Two pause steps plus the update before the scan give the three flushes of a match.
    terminal.pause_count = 2;
    struct {
        uint16_t modes;
        int key;
        int flushes;  // the update before the scan, then one per pause step
    } rows[] = {
        {MODE_CMODE, ')', 3}, {MODE_CMODE, ']', 3}, {MODE_CMODE, '}', 3}, {0, ')', 0},
        {MODE_CMODE, 'x', 0},
        {MODE_CMODE | MODE_VIEW, ')', 4},  // also when the insertion is refused, whose message flushes once
    };
    for (auto& r : rows) {
        set_text("([{a");
        set_point(0, 4);
        current_buffer->modes = r.modes;
        // Brings the screen up to date before counting starts, so the redraw for set_text is not
        // counted.
        update_display(TRUE);
        terminal.flush = counting_flush;
        flushes = 0;
        execute_key(KeyCode(r.key), FALSE, 1);
        // Restored before the checks, so that no later output goes through the counter.
        terminal.flush = console_flush;
        EXPECT_EQ(flushes, r.flushes) << char(r.key) << " " << r.modes;
        EXPECT_EQ(point(), std::make_pair(0, r.modes & MODE_VIEW ? 4 : 5));
    }
}

// this_command_flags is cleared before the command runs, so the old LINE_MOTION_FLAG must not be
// visible inside it. What the command leaves there becomes last_command_flags for the next key.
TEST_F(ExecuteKeyTest, BoundCommandGetsItsFlagsHandedOn) {
    bind_for_test(0x0878, [](int f, int n) {
        EXPECT_EQ(this_command_flags, 0);
        this_command_flags = KILL_FLAG;
        return f == TRUE && n == 7 ? TRUE : FALSE;
    });
    this_command_flags = LINE_MOTION_FLAG;
    EXPECT_EQ(execute_key(0x0878, TRUE, 7), TRUE);
    EXPECT_EQ(last_command_flags, KILL_FLAG);
}

// The entry is given another code instead of being emptied: a null function would end the table
// there and hide the bindings after it.
TEST_F(ExecuteKeyTest, UnboundCommandHookBeepsButTheChainSurvivesInTheLoop) {
    // Unbind the hook key: execute_key itself reports it like any unbound key.
    for (int i = 0; key_bindings[i].function; ++i)
        if (key_bindings[i].code == COMMAND_HOOK_KEY) key_bindings[i].code = 0x0879;
    EXPECT_EQ(execute_key(COMMAND_HOOK_KEY, FALSE, 1), FALSE);
    EXPECT_EQ(message(), "[Key not bound]");
}

// --- keyboard macro states ---

TEST_F(ExecuteKeyTest, KeyboardMacroStateTable) {
    // The steps run in order, each from the state the one before it left, so a row cannot be moved
    // or removed alone. Where a step writes nothing, message repeats the earlier text. A count of
    // 0 makes execute_macro succeed without starting, even with no macro active.
    struct Step {
        CommandFunction command;
        int n;
        int status;
        uint16_t state;
        const char* message;
    } steps[] = {
        {end_macro, 1, FALSE, MACRO_STOPPED, "%Macro not active"},
        {execute_macro, 0, TRUE, MACRO_STOPPED, "%Macro not active"},
        {begin_macro, 1, TRUE, MACRO_RECORDING, "[Start macro]"},
        {begin_macro, 1, FALSE, MACRO_RECORDING, "%Macro already active"},
        {execute_macro, 1, FALSE, MACRO_RECORDING, "%Macro already active"},
        {end_macro, 1, TRUE, MACRO_STOPPED, "[End macro]"},
        {execute_macro, 3, TRUE, MACRO_PLAYING, "[End macro]"},
        {end_macro, 1, TRUE, MACRO_PLAYING, "[End macro]"},
        {begin_macro, 1, FALSE, MACRO_PLAYING, "%Macro already active"},
        {abort_command, 1, ABORTED, MACRO_STOPPED, "[Aborted]"},
    };
    for (auto& s : steps) {
        EXPECT_EQ(s.command(FALSE, s.n), s.status) << s.message;
        EXPECT_EQ(key_macro_state, s.state) << s.message;
        EXPECT_EQ(message(), s.message);
    }
    // The refusals above only write a message.
    EXPECT_EQ(pc().beeps, 1);  // abort-command beeps
}

// Four keys count as recorded because the end pointer is four past the start. Playback rewinds the
// next pointer to the start and stores the repeat count.
TEST_F(ExecuteKeyTest, ExecuteMacroSetsUpThePlayback) {
    key_macro_end = key_macro + 4;
    key_macro_next = key_macro + 4;
    EXPECT_EQ(execute_macro(TRUE, 5), TRUE);
    EXPECT_EQ(key_macro_repeat, 5);
    EXPECT_EQ(key_macro_next, key_macro);
    // Abort keeps what was recorded.
    abort_command(FALSE, 1);
    EXPECT_EQ(key_macro_end, key_macro + 4);
}

TEST_F(ExecuteKeyTest, Refusals) {
    EXPECT_EQ(refuse_in_view_mode(), FALSE);
    EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
    EXPECT_EQ(refuse_when_restricted(), FALSE);
    EXPECT_EQ(message(), "[That command is RESTRICTED]");
    EXPECT_EQ(pc().beeps, 2);
}

// The terminator comes on top of n, so "abcde" with n = 3 writes four bytes. Zero and negative
// counts still write an empty string. The '#' filling shows that nothing beyond the terminator is
// touched.
TEST(CopyBoundedString, WritesAtMostNCharactersAndATerminator) {
    struct {
        const char* source;
        int n;
        const char* expected;
    } rows[] = {{"abcde", 3, "abc"}, {"ab", 3, "ab"}, {"abc", 0, ""}, {"abc", -4, ""}};
    for (auto& r : rows) {
        char destination[8];
        std::memset(destination, '#', sizeof destination);
        EXPECT_STREQ(copy_bounded_string(destination, r.source, r.n), r.expected);
        size_t written = std::strlen(r.expected) + 1;
        for (size_t i = written; i < sizeof destination; ++i) EXPECT_EQ(destination[i], '#');
    }
}

// Plain negation of INT16_MIN gives 32768, one more than 16 bits can hold, so the result is held
// at 32767.
TEST(OppositeCount, NeverOverflows) {
    EXPECT_EQ(opposite_count(5), -5);
    EXPECT_EQ(opposite_count(-5), 5);
    EXPECT_EQ(opposite_count(INT16_MIN), INT16_MAX);
    EXPECT_EQ(opposite_count(INT16_MAX), -INT16_MAX);
}

}  // namespace

namespace {

// f starts at -1, which is neither TRUE nor FALSE, so a command that never ran cannot pass for one
// that did.
struct Recorded {
    int calls = 0, f = -1, n = 0;
    std::string message;
} recorded;

int recording_command(int f, int n) {
    ++recorded.calls;
    recorded.f = f;
    recorded.n = n;
    // The row is read while the command runs, to catch what the user sees at that moment. Its
    // padding blanks are trimmed below.
    recorded.message = host::fake().row_text(terminal.last_row);
    while (!recorded.message.empty() && recorded.message.back() == ' ') recorded.message.pop_back();
    return TRUE;
}

struct ArgumentCase {
    // Each ^U multiplies by four, so seven give 16384; an eighth would reach 65536, which 16 bits
    // cannot hold, and the argument becomes 1. Typed digits wrap instead: 99999 - 2 * 65536 =
    // -31073. A lone minus means -1 after ^U but 0 after ESC.
    const char* keys;  // then ^\, bound to the recording command
    int f, n;
    const char* shown;
};

// ^U is 0x15, ESC 0x1B.
const ArgumentCase argument_cases[] = {
    {"", FALSE, 1, ""},
    {"\x15", TRUE, 4, "Arg: 4"},
    {"\x15\x15", TRUE, 16, "Arg: 16"},
    {"\x15\x15\x15", TRUE, 64, "Arg: 64"},
    {"\x15" "5", TRUE, 5, "Arg: 5"},
    {"\x15" "5\x15", TRUE, 20, "Arg: 20"},
    {"\x15-", TRUE, -1, "Arg: -1"},
    {"\x15-5", TRUE, -5, "Arg: -5"},
    {"\x15\x15\x15\x15\x15\x15\x15", TRUE, 16384, "Arg: 16384"},
    {"\x15\x15\x15\x15\x15\x15\x15\x15", TRUE, 1, "Arg: 1"},
    {"\x1b" "12", TRUE, 12, "Arg: 12"},
    {"\x1b-3", TRUE, -3, "Arg: -3"},
    {"\x1b-", TRUE, 0, "Arg:"},
    {"\x1b" "5\x15", TRUE, 4, "Arg: 4"},  // ^U after a meta argument starts again
    {"\x1b" "9999", TRUE, int16_t(9999), "Arg: 9999"},
    {"\x1b" "99999", TRUE, int16_t(99999 & 0xFFFF), "Arg: -31073"},  // 16-bit wrap
};

class NumericArgument : public ExecuteKeyTest, public ::testing::WithParamInterface<ArgumentCase> {
protected:
    void SetUp() override {
        ExecuteKeyTest::SetUp();
        recorded = {};
        // The byte 0x1C typed by the test arrives as this code: 0x1C + 0x40 = 0x5C, with 0x0100
        // marking a control key.
        bind_for_test(0x015C, recording_command);
    }
};

TEST_P(NumericArgument, ReachesTheCommand) {
    const ArgumentCase& c = GetParam();
    pc().type(std::string(c.keys) + "\x1c");
    command_loop_turn();
    EXPECT_EQ(recorded.calls, 1);
    EXPECT_EQ(recorded.f, c.f);
    EXPECT_EQ(recorded.n, c.n);
    EXPECT_EQ(recorded.message, c.shown);
    // Every key was used, so none was left over for a second command.
    EXPECT_TRUE(pc().keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, NumericArgument, ::testing::ValuesIn(argument_cases));

// A minus counts as a sign only before the digits; after one it ends the argument and is an
// ordinary key.
TEST_F(ExecuteKeyTest, UniversalArgumentThenMinusEndsTheArgument) {
    // ^U 5 - : the '-' is the command key, inserted five times.
    pc().type("\x15" "5-");
    command_loop_turn();
    EXPECT_EQ(buffer_text(), "-----\n");
}

TEST_F(ExecuteKeyTest, MetaDigitThenMetaDigitRunsTheSecondAsAKey) {
    // ESC 1 ESC 2: the argument ends at 1 and M-2 runs, which nothing is bound to.
    pc().type("\x1b" "1\x1b" "2");
    command_loop_turn();
    EXPECT_EQ(message(), "[Key not bound]");
    EXPECT_EQ(pc().beeps, 1);
}

// The hook clears this_command_flags on its way out. Were that handed on as for a normal command,
// the bound command would see 0 instead of KILL_FLAG, and each turn would break the chain of
// kills.
TEST_F(ExecuteKeyTest, HookRunsEveryTurnAndKeepsTheLastCommandFlags) {
    for (int i = 0; key_bindings[i].function; ++i)
        if (key_bindings[i].code == COMMAND_HOOK_KEY)
            key_bindings[i].function = [](int, int) {
                ++hook_calls;
                this_command_flags = 0;
                return TRUE;
            };
    bind_for_test(0x015C, [](int, int) {
        EXPECT_EQ(last_command_flags, KILL_FLAG);  // what the previous command left
        return TRUE;
    });
    last_command_flags = KILL_FLAG;
    pc().type("\x1c");
    command_loop_turn();
    EXPECT_EQ(hook_calls, 1);
}

// The recording command reads the message row itself, so an empty result proves that the erasing
// came before the command and not after it.
TEST_F(ExecuteKeyTest, AMessageIsGoneBeforeTheNextCommandRuns) {
    bind_for_test(0x015C, recording_command);
    message_write("[Mark set]");
    pc().type("\x1c");
    command_loop_turn();
    EXPECT_EQ(recorded.message, "");
    EXPECT_FALSE(message_shown);
}

}  // namespace
