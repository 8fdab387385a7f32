#include "screen/terminal_size.h"

#include <string>
#include <vector>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/screen_size.h"
#include "core/window_layout.h"
#include "keys/key_reader.h"
#include "keys/prompts.h"
#include "screen/message_line.h"
#include "screen/terminal.h"
#include "screen/virtual_screen.h"
#include "search/incremental_search.h"
#include "search/replace.h"
#include "support/editor_fixture.h"

namespace {

class TerminalSizeTest : public EditorTest {
protected:
    std::string row(int r) const {
        std::string text = host::fake().row_text(r);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    }
    std::vector<Window*> windows() const {
        std::vector<Window*> list;
        for_each_window([&](Window* w) { list.push_back(w); });
        return list;
    }
    // The windows tile the screen down to the row above the message line.
    void expect_tiling() const {
        int top = 0;
        for (Window* w : windows()) {
            EXPECT_EQ(w->top_row, top);
            EXPECT_GE(w->rows, 0);
            top = w->top_row + w->rows + 1;
        }
        EXPECT_EQ(top, terminal.last_row);
    }
    // A key read while the terminal changes size.
    int read_key_after_resize(int rows, int columns) {
        pc().resize_terminal(rows, columns);
        pc().type("x");
        return terminal.get_char();
    }
};

// The new size is taken at the next key read, within the screen's limits, and the
// key is read all the same.
TEST_F(TerminalSizeTest, NewSizeIsTakenWithinTheLimits) {
    struct Case {
        int rows, columns;
        int screen_rows, screen_columns, margin;
    } cases[] = {
        {15, 80, 15, 80, 8}, {40, 100, 40, 80, 8}, {25, 60, 25, 60, 6},
        {2, 5, 3, 10, 1},    {60, 200, 50, 80, 8}, {1, 0, 3, 10, 1},
    };
    for (const Case& c : cases) {
        int reported = pc().resizes_reported;
        EXPECT_EQ(read_key_after_resize(c.rows, c.columns), 'x');
        EXPECT_EQ(pc().resizes_reported, reported + 1);
        EXPECT_EQ(terminal.last_row + 1, c.screen_rows) << c.rows << "x" << c.columns;
        EXPECT_EQ(terminal.columns, c.screen_columns) << c.rows << "x" << c.columns;
        EXPECT_EQ(terminal.margin, c.margin) << c.rows << "x" << c.columns;
        expect_tiling();
        // Repainted at once on the new screen: mode line and message line in place.
        EXPECT_FALSE(full_redraw_pending);
        int mode_row = terminal.last_row - 1;
        EXPECT_EQ(row(mode_row).substr(0, 8), "== Quelm") << c.rows << "x" << c.columns;
        EXPECT_EQ(int(row(mode_row).size()), terminal.columns);
    }
}

// Shrinking drops the windows below the new bottom, as change-screen-size does, but
// never the current window, and keeps every buffer's text; growing gives the new rows
// to the bottom window.
TEST_F(TerminalSizeTest, WindowsAreFittedAndNoTextIsLost) {
    ASSERT_EQ(read_key_after_resize(30, 80), 'x');
    set_text("one\ntwo\nthree\n");
    ASSERT_EQ(split_current_window(FALSE, 1), TRUE);  // rows 0..12 and 14..27
    Window* upper = window_list_head;
    Window* lower = upper->next;
    current_window = lower;
    current_buffer = lower->buffer;
    ASSERT_EQ(lower->top_row, 14);

    between_commands = true;  // as the command loop reads the next command's key
    ASSERT_EQ(read_key_after_resize(15, 80), 'x');
    ASSERT_EQ(windows().size(), 1u);
    EXPECT_EQ(current_window, lower);
    EXPECT_EQ(lower->rows, 13);
    EXPECT_EQ(current_buffer->window_count, 1);
    expect_tiling();
    EXPECT_EQ(buffer_text(), "one\ntwo\nthree\n");
    EXPECT_EQ(row(0), "one");
    EXPECT_EQ(row(13).substr(0, 14), "== QuelmWrite ");
    EXPECT_EQ(row(14), "[Window closed: main]");
    for (int r = 15; r < host::SCREEN_ROWS; ++r) EXPECT_EQ(row(r), "") << r;  // the old lower window

    ASSERT_EQ(read_key_after_resize(40, 100), 'x');
    EXPECT_EQ(lower->rows, 38);
    expect_tiling();
    EXPECT_EQ(row(38).substr(0, 14), "== QuelmWrite ");
    EXPECT_EQ(row(2), "three");
}

// A smaller terminal never closes the current window. When it would keep no text row,
// it becomes the top window with as many of its rows as fit, the windows above it
// close and those below it follow it as far as they fit; otherwise the windows below
// the new bottom close as change-screen-size closes them. The message names the
// buffers of the windows closed.
TEST_F(TerminalSizeTest, TheCurrentWindowNeverCloses) {
    struct Shown {
        std::string buffer;
        int top_row, rows;
    };
    auto text = [](const std::vector<Shown>& list) {
        std::string t;
        for (const Shown& s : list) t += s.buffer + " " + std::to_string(s.top_row) + "+" + std::to_string(s.rows) + "; ";
        return t;
    };
    struct Case {
        const char* name;
        std::vector<const char*> buffers;  // top first
        std::vector<int> rows;             // on 30 rows: rows 0 to 28
        size_t current;
        int new_rows;
        std::vector<Shown> after;
        const char* message;
        int command_rows = 0;  // change-screen-size to this first, when not 0
    } cases[] = {
        {"lower of two", {"up", "down"}, {13, 14}, 1, 15, {{"down", 0, 13}}, "[Window closed: up]"},
        {"upper of two", {"up", "down"}, {13, 14}, 0, 15, {{"up", 0, 13}}, "[Window closed: down]"},
        {"a cut current window stays where it is", {"a", "b", "c", "d"}, {5, 5, 5, 10}, 1, 10,
         {{"a", 0, 5}, {"b", 6, 2}}, "[Windows closed: c, d]"},
        {"the windows below follow", {"a", "b", "c", "d"}, {5, 5, 5, 10}, 2, 10,
         {{"c", 0, 5}, {"d", 6, 2}}, "[Windows closed: a, b]"},
        {"the bottom window takes the screen", {"a", "b", "c", "d"}, {5, 5, 5, 10}, 3, 10,
         {{"d", 0, 8}}, "[Windows closed: a, b, c]"},
        {"one row of its own left: it stays", {"a", "b", "c", "d"}, {5, 5, 5, 10}, 1, 9,
         {{"a", 0, 5}, {"b", 6, 1}}, "[Windows closed: c, d]"},
        {"its mode line only: it moves up", {"a", "b", "c", "d"}, {5, 5, 5, 10}, 1, 8,
         {{"b", 0, 5}, {"c", 6, 0}}, "[Windows closed: a, d]"},
        {"a buffer named once", {"a", "a", "b"}, {5, 5, 16}, 2, 6, {{"b", 0, 4}}, "[Windows closed: a]"},
        {"none closed", {"up", "down"}, {13, 14}, 1, 20, {{"up", 0, 13}, {"down", 14, 4}}, "[Read 3 lines]"},
        {"left a mode line alone by M-^S", {"up", "down"}, {13, 14}, 1, 12, {{"down", 0, 10}},
         "[Window closed: up]", 16},
    };
    for (const Case& c : cases) {
        start_test_editor();
        ASSERT_EQ(read_key_after_resize(30, 80), 'x');
        for (size_t i = 1; i < c.rows.size(); ++i) {
            ASSERT_EQ(split_current_window(TRUE, 2), TRUE) << c.name;  // the current one below
        }
        int top = 0;
        size_t i = 0;
        for (Window* w : windows()) {
            current_window = w;
            current_buffer = w->buffer;
            ASSERT_EQ(switch_to_buffer(find_buffer(c.buffers[i], TRUE, 0)), TRUE) << c.name;
            if (w->next) {
                ASSERT_EQ(resize_window(TRUE, c.rows[i]), TRUE) << c.name;
            }
            ASSERT_EQ(w->top_row, top) << c.name;
            ASSERT_EQ(w->rows, c.rows[i]) << c.name;
            top += c.rows[i++] + 1;
        }
        current_window = windows()[c.current];
        current_buffer = current_window->buffer;
        if (c.command_rows) {
            ASSERT_EQ(change_screen_size(TRUE, c.command_rows), TRUE) << c.name;
            ASSERT_EQ(current_window->rows, 0) << c.name;
        }
        Buffer* typed_into = current_buffer;
        update_display(FALSE);
        message_write("[Read %d lines]", 3);

        between_commands = true;
        ASSERT_EQ(read_key_after_resize(c.new_rows, 80), 'x');
        std::vector<Shown> after;
        for (Window* w : windows()) after.push_back({w->buffer->name, w->top_row, w->rows});
        EXPECT_EQ(text(after), text(c.after)) << c.name;
        EXPECT_EQ(current_buffer, typed_into) << c.name;
        EXPECT_EQ(current_window->buffer, typed_into) << c.name;
        expect_tiling();
        EXPECT_EQ(message(), c.message) << c.name;
        for (Window* w : windows()) EXPECT_EQ(w->buffer->window_count, 1) << c.name << " " << w->buffer->name;
    }
}

// Through the command loop: the key after the resize goes into the buffer that was
// being typed in, shown at the top.
TEST_F(TerminalSizeTest, TheKeyAfterAResizeGoesWhereTheTypingWas) {
    ASSERT_EQ(read_key_after_resize(25, 80), 'x');
    set_text("upper text\n");
    Buffer* upper = current_buffer;
    ASSERT_EQ(split_current_window(TRUE, 2), TRUE);
    Buffer* lower = find_buffer("lower", TRUE, 0);
    ASSERT_EQ(switch_to_buffer(lower), TRUE);
    pc().type("ab");
    command_loop_turn();
    command_loop_turn();
    ASSERT_EQ(current_window->top_row, 12);

    pc().resize_terminal(10, 40);
    EXPECT_THROW(command_loop_turn(), host::KeyQueueEmpty);
    EXPECT_EQ(message(), "[Window closed: main]");
    EXPECT_EQ(row(0), "ab");
    pc().type("c");
    command_loop_turn();
    EXPECT_EQ(buffer_text(lower), "abc\n");
    EXPECT_EQ(buffer_text(upper), "upper text\n");
    EXPECT_EQ(current_buffer, lower);
    update_display(FALSE);
    EXPECT_EQ(row(0), "abc");
    EXPECT_EQ(row(8).substr(0, 26), "=* QuelmWrite 3.9x () == l");
    EXPECT_EQ(message(), "");
}

// A message showing when the terminal changes size is shown again on the new message
// line, cut to the new width.
TEST_F(TerminalSizeTest, MessageIsKeptOnTheNewMessageLine) {
    update_display(FALSE);
    message_write("[Read %d lines] and some more words to make it long", 3);
    update_display(FALSE);  // as before every key: the cursor goes back to point
    ASSERT_EQ(read_key_after_resize(15, 30), 'x');
    EXPECT_TRUE(message_shown);
    EXPECT_EQ(row(14), "[Read 3 lines] and some more");  // 29 cells: never the last one
    EXPECT_EQ(row(24), "");
    // The cursor stays with point, where the editor waits for the next key.
    EXPECT_EQ(pc().cursor_row, 0);
    EXPECT_EQ(pc().cursor_column, 0);
    // An ordinary message again: the next erase takes it away.
    erase_message_line();
    EXPECT_EQ(row(14), "");
    // An empty message line stays empty.
    ASSERT_EQ(read_key_after_resize(20, 80), 'x');
    EXPECT_EQ(row(19), "");
    EXPECT_FALSE(message_shown);
}

// A prompt open while the terminal changes size is asked again on the new message
// line with what was typed so far, its cursor after it, and goes on taking keys.
TEST_F(TerminalSizeTest, OpenPromptIsDrawnAgainOnTheNewMessageLine) {
    update_display(FALSE);
    char reply[64];
    pc().type("abc");
    pc().resize_terminal(12, 80, 3);
    EXPECT_THROW(reply_line("Find file: ", reply, sizeof reply), host::KeyQueueEmpty);
    EXPECT_EQ(pc().resizes_reported, 1);
    EXPECT_EQ(row(11), "Find file: abc");
    EXPECT_EQ(row(24), "");
    EXPECT_EQ(pc().cursor_row, 11);
    EXPECT_EQ(pc().cursor_column, 14);

    // The echo of the keys after it goes on there, and the reply holds them all.
    pc().type("abc");
    pc().resize_terminal(18, 80, 3);
    pc().type("dX\x08");
    EXPECT_THROW(reply_line("Find file: ", reply, sizeof reply), host::KeyQueueEmpty);
    EXPECT_EQ(row(17), "Find file: abcd");
    EXPECT_EQ(pc().cursor_column, 15);
    EXPECT_EQ(row(11), "");
    pc().type("abc");
    pc().resize_terminal(25, 80, 3);
    pc().type("d\r");
    EXPECT_EQ(reply_line("Find file: ", reply, sizeof reply), TRUE);
    EXPECT_STREQ(reply, "abcd");

    // The question of a yes/no prompt likewise.
    pc().resize_terminal(20, 80);
    EXPECT_THROW(ask_yes_no("Leave anyway"), host::KeyQueueEmpty);
    EXPECT_EQ(row(19), "Leave anyway [y/n]?");
    EXPECT_EQ(row(24), "");
}


// A command asking in the window that a smaller terminal would drop goes on in that
// window and its buffer: the window keeps the whole screen, and no other buffer is
// touched by the answers that follow.
TEST_F(TerminalSizeTest, ACommandAskingInADroppedWindowKeepsItsWindowAndBuffer) {
    ASSERT_EQ(read_key_after_resize(30, 80), 'x');
    set_text("aaa one\n");
    Buffer* main_buffer = current_buffer;
    Buffer* other = find_buffer("other", TRUE, 0);
    ASSERT_NE(other, nullptr);
    struct Case {
        const char* name;
        int (*command)(int, int);
        const char* keys;     // the resize comes after the first `before` of them
        size_t before;
        const char* other_text;
        std::pair<int, int> point_after;
    } cases[] = {
        {"query-replace", query_replace_string, "aaa\x1b" "ZZ\x1b" "!", 7, "ZZ two\nZZ three\n", {1, 2}},
        {"incremental search", incremental_search, "three\x07", 3, "aaa two\naaa three\n", {0, 0}},
    };
    for (const Case& c : cases) {
        // main above, other below and current, on a 30-row terminal.
        ASSERT_EQ(read_key_after_resize(30, 80), 'x');
        ASSERT_EQ(delete_other_windows(FALSE, 1), TRUE);
        ASSERT_EQ(split_current_window(FALSE, 1), TRUE);
        current_window = window_list_head;
        current_buffer = current_window->buffer;
        ASSERT_EQ(switch_to_buffer(main_buffer), TRUE);
        current_window = window_list_head->next;
        current_buffer = current_window->buffer;
        ASSERT_EQ(switch_to_buffer(other), TRUE);
        ASSERT_EQ(current_window->top_row, 14) << c.name;
        set_text("aaa two\naaa three\n");
        update_display(FALSE);
        pc().type(c.keys);
        pc().resize_terminal(8, 80, c.before);
        c.command(FALSE, 1);
        EXPECT_EQ(pc().keys.size(), 0u) << c.name;
        EXPECT_EQ(current_buffer, other) << c.name;
        EXPECT_EQ(current_window->buffer, other) << c.name;
        EXPECT_EQ(buffer_text(other), c.other_text) << c.name;
        EXPECT_EQ(buffer_text(main_buffer), "aaa one\n") << c.name;
        EXPECT_EQ(point(), c.point_after) << c.name;
        expect_tiling();
        EXPECT_EQ(terminal.last_row, 7) << c.name;
    }
}

}  // namespace
