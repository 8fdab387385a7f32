/*
 * Feeds typed replies to the commands that add and delete modes, set colours and write or clear
 * the message line, then checks the state they leave. The table suite puts the buffer in VIEW for
 * each ModeCase, queues its keys, runs the command and compares modes, colours, message and redraw
 * flags. The single tests after it cover what a row cannot hold: the prompt texts, a second
 * window, a buffer made later and output while display_commands is off. A reply must be queued
 * before the command is called, because the prompt reads it from that queue.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/buffer_list.h"
#include "core/editor_state.h"
#include "core/modes.h"
#include "core/window.h"
#include "core/window_layout.h"
#include "edit/mode_commands.h"
#include "screen/message_line.h"
#include "support/editor_fixture.h"

namespace {

struct ModeCase {
    const char* name;
    CommandFunction command;
    const char* keys;
    int status;
    uint16_t buffer_modes;  // the current buffer's modes afterwards (VIEW set before)
    uint16_t global;        // global_modes afterwards
    // 7 on 0 is the untouched pair, for the window and for the global colours alike.
    uint8_t fg, bg;         // the current window's colours afterwards
    uint8_t global_fg, global_bg;
    const char* message;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ModeCase. A failing row is then reported by its name.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

// Mode names match in either case. With colour names the first letter's case picks the target:
// "Blue" gives foreground 4, "blue" background 4 and "rED" background 1. Deleting a colour sets it
// just as adding does.
const ModeCase mode_cases[] = {
    {"add wrap", add_mode, "wrap\r", TRUE, MODE_VIEW | MODE_WRAP, 0, 7, 0, 7, 0, ""},
    {"add Wrap", add_mode, "Wrap\r", TRUE, MODE_VIEW | MODE_WRAP, 0, 7, 0, 7, 0, ""},
    {"delete view", delete_mode, "view\r", TRUE, 0, 0, 7, 0, 7, 0, ""},
    {"delete a mode not set", delete_mode, "ASAVE\r", TRUE, MODE_VIEW, 0, 7, 0, 7, 0, ""},
    {"add Blue to the foreground", add_mode, "Blue\r", TRUE, MODE_VIEW, 0, 4, 0, 7, 0, ""},
    {"add blue to the background", add_mode, "blue\r", TRUE, MODE_VIEW, 0, 7, 4, 7, 0, ""},
    {"delete blue sets the background too", delete_mode, "blue\r", TRUE, MODE_VIEW, 0, 7, 4, 7, 0, ""},
    {"rED is a background", add_mode, "rED\r", TRUE, MODE_VIEW, 0, 7, 1, 7, 0, ""},
    {"add global GREEN", add_global_mode, "GREEN\r", TRUE, MODE_VIEW, 0, 7, 0, 2, 0, ""},
    {"delete global cyan", delete_global_mode, "cyan\r", TRUE, MODE_VIEW, 0, 7, 0, 7, 6, ""},
    {"add global exact", add_global_mode, "exact\r", TRUE, MODE_VIEW, MODE_EXACT, 7, 0, 7, 0, ""},
    {"WRAPS is no mode", add_mode, "WRAPS\r", FALSE, MODE_VIEW, 0, 7, 0, 7, 0, "No such mode!"},
    {"a trailing blank is no colour", add_mode, "red \r", FALSE, MODE_VIEW, 0, 7, 0, 7, 0, "No such mode!"},
    {"empty reply", add_global_mode, "\r", FALSE, MODE_VIEW, 0, 7, 0, 7, 0, ""},
    {"aborted", delete_mode, "vi\x07", ABORTED, MODE_VIEW, 0, 7, 0, 7, 0, "[Aborted]"},
};

class ModeCommands : public EditorTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeCommands, ChangeModesAndColours) {
    const ModeCase& c = GetParam();
    current_buffer->modes = MODE_VIEW;  // modes change in a VIEW buffer too
    // Cleared so that the bits tested below can only come from the command.
    current_window->update_flags = 0;
    pc().type(c.keys);
    EXPECT_EQ(c.command(FALSE, 1), c.status);
    EXPECT_EQ(current_buffer->modes, c.buffer_modes);
    EXPECT_EQ(global_modes, c.global);
    EXPECT_EQ(current_window->fg_color, c.fg);
    EXPECT_EQ(current_window->bg_color, c.bg);
    EXPECT_EQ(global_fg_color, c.global_fg);
    EXPECT_EQ(global_bg_color, c.global_bg);
    EXPECT_EQ(message(), c.message);
    // A colour change is inferred from any of the four values having left 7 on 0. Global colours
    // count too: "GREEN" leaves the window at 7 on 0 but still expects UPDATE_COLORS. A new row
    // must therefore pick a colour that differs from the default.
    const bool colour = c.status == TRUE && (c.fg != 7 || c.bg != 0 || c.global_fg != 7 || c.global_bg != 0);
    EXPECT_EQ(bool(current_window->update_flags & UPDATE_COLORS), colour);
    // Deleting a mode that is not set succeeds as well, so that row expects the mode line flag
    // although the modes stay the same.
    const bool buffer_mode = c.status == TRUE && !colour && c.command != add_global_mode &&
                             c.command != delete_global_mode;
    EXPECT_EQ(bool(current_window->update_flags & UPDATE_MODE_LINE), buffer_mode);
    EXPECT_TRUE(pc().keys.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, ModeCommands, ::testing::ValuesIn(mode_cases), [](const auto& info) {
    std::string name;
    // Test names may hold only letters, digits and underscores. Two row names must still differ
    // after the replacement, as "add wrap" and "add Wrap" do by case.
    for (const char* p = info.param.name; *p; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

class ModeCommandTest : public EditorTest {};

TEST_F(ModeCommandTest, PromptsNameTheTarget) {
    const struct {
        CommandFunction command;
        const char* prompt;
    } rows[] = {{add_mode, "Mode to add: w"},
                {delete_mode, "Mode to delete: w"},
                {add_global_mode, "Global mode to add: w"},
                {delete_global_mode, "Global mode to delete: w"},
                {write_message, "Message to write: w"}};
    for (auto& r : rows) {
        pc().type("w");
        // With no return key queued, the prompt takes the "w" and then runs dry. The exception
        // leaves the prompt and the echoed letter on the message line.
        EXPECT_THROW(r.command(FALSE, 1), host::KeyQueueEmpty);
        EXPECT_EQ(message(), r.prompt);
    }
}

TEST_F(ModeCommandTest, BufferModeRedrawsEveryModeLine) {
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
    for_each_window([](Window* w) { w->update_flags = 0; });
    pc().type("cmode\r");
    EXPECT_EQ(add_mode(FALSE, 1), TRUE);
    EXPECT_TRUE(current_buffer->modes & MODE_CMODE);
    int redrawn = 0;
    for_each_window([&](Window* w) { redrawn += (w->update_flags & UPDATE_MODE_LINE) ? 1 : 0; });
    // Both halves of the split show the same buffer, so both mode lines must be redrawn.
    EXPECT_EQ(redrawn, 2);
}

TEST_F(ModeCommandTest, GlobalModesReachOnlyLaterBuffers) {
    pc().type("EXACT\r");
    EXPECT_EQ(add_global_mode(FALSE, 1), TRUE);
    EXPECT_EQ(current_buffer->modes & MODE_EXACT, 0);
    Buffer* later = find_buffer("later", TRUE, 0);
    ASSERT_NE(later, nullptr);
    EXPECT_TRUE(later->modes & MODE_EXACT);
}

TEST_F(ModeCommandTest, WriteMessageShowsPercentSignsAsTyped) {
    display_commands = false;
    // No arguments go with %d and %s, so the reply must never be used as a format string.
    pc().type("100% done %d %s\r");
    EXPECT_EQ(write_message(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "100% done %d %s");
    EXPECT_FALSE(display_commands);
}

TEST_F(ModeCommandTest, WriteMessageReturnsThePromptStatus) {
    message_write("[Mark set]");
    pc().type("\r");
    EXPECT_EQ(write_message(FALSE, 1), FALSE);
    pc().type("ab\x07");
    EXPECT_EQ(write_message(FALSE, 1), ABORTED);
    EXPECT_EQ(message(), "[Aborted]");
}

TEST_F(ModeCommandTest, ClearMessageLineWorksWhileMessagesAreOff) {
    message_write("[Mark set]");
    display_commands = false;
    // The old text was written while messages were on; clearing it must neither depend on
    // display_commands nor turn it on.
    EXPECT_EQ(clear_message_line(FALSE, 1), TRUE);
    EXPECT_EQ(message(), "");
    EXPECT_FALSE(display_commands);
}

}  // namespace
