/*
 * Checks the list that describe_bindings and apropos write into the buffer "Binding list".
 * expected_list rebuilds the same text from the tables in keys/default_tables.h, and its predicate
 * picks the names, so one function serves both the full list and the filtered ones. A test first
 * types any answer the command will ask for with pc().type, then runs the command and looks at the
 * buffer, the windows and the message line. Other tests force a refused prompt, a window too small
 * to split and a failed allocation, and check what is left behind.
 */
#include <cstring>
#include <string>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/modes.h"
#include "core/status.h"
#include "keys/binding_commands.h"
#include "keys/command_table.h"
#include "keys/default_tables.h"
#include "support/editor_fixture.h"

namespace {

// Asks the program's own lookup, so a name in the expected tables that has no function drops out
// of the expected text.
bool command_present(const char* name) { return function_for_command_name(name) != nullptr; }

// The list the complete tables give for the commands present now, built from the
// expected tables alone: each command in table order, a line per default key.
std::string expected_list(bool (*wanted)(const char* name)) {
    std::string text;
    for (const char* name : full_command_names) {
        if (!command_present(name) || !wanted(name)) continue;
        // run shares its function with execute-procedure and the expected keys are searched under
        // the latter name, so both commands show M-^E.
        const char* keys_of = std::strcmp(name, "run") == 0 ? "execute-procedure" : name;
        std::string line = name;
        bool any = false;
        for (const ExpectedBinding& b : full_default_bindings) {
            if (std::strcmp(b.command, keys_of) != 0) continue;
            any = true;
            // Pads but never cuts: a name of 25 characters or more is followed directly by its
            // key, as in "reverse-incremental-search^XR" with its 26. From the second key on, the
            // line starts empty and becomes 25 blanks.
            if (line.size() < 25) line.resize(25, ' ');
            text += line + b.text + "\n";
            line.clear();
        }
        if (!any) text += line + "\n";
    }
    // The list ends on an empty line, where point was left.
    return text.empty() ? text : text + "\n";
}

class BindingListTest : public EditorTest {
protected:
    // Looks the buffer up without creating it, so nullptr means that no list was made.
    Buffer* list() { return find_buffer("Binding list", FALSE, 0); }
};

TEST_F(BindingListTest, DescribeBindingsListsEveryCommandWithItsKeys) {
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(current_buffer, list());
    EXPECT_EQ(current_window->buffer, list());
    EXPECT_EQ(buffer_text(list()), expected_list([](const char*) { return true; }));
    // Compared as a whole, not as a bit: the list has view mode and no other.
    EXPECT_EQ(list()->modes, MODE_VIEW);
    EXPECT_EQ(list()->flags & (BUFFER_CHANGED | BUFFER_INVISIBLE), 0);
    EXPECT_EQ(list()->window_count, 1);
    // The header line closes the ring of lines, so header->next is the first line of the list.
    // Point must be there although the text was written down to its end.
    EXPECT_EQ(current_window->point_line, list()->header->next);
    EXPECT_EQ(current_window->point_offset, 0);
    EXPECT_EQ(current_window->mark_line, nullptr);
    EXPECT_EQ(window_list_head->next != nullptr, true);  // in a window of its own
    EXPECT_EQ(message(), "");
    for (Window* w = window_list_head; w; w = w->next) EXPECT_TRUE(w->update_flags & UPDATE_MODE_LINE);
}

TEST_F(BindingListTest, LinesPutKeysAtColumn25) {
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    std::string text = buffer_text(list());
    // The spaces make up the rest of 25 columns: 13 + 12 here, 18 + 7 for backward-character, 3 +
    // 22 for nop.
    EXPECT_NE(text.find("abort-command" + std::string(12, ' ') + "^G\n"), std::string::npos);
    EXPECT_NE(text.find("backward-character" + std::string(7, ' ') + "^B\n" + std::string(25, ' ') + "FNK\n"),
              std::string::npos);
    EXPECT_NE(text.find("nop" + std::string(22, ' ') + "M-FNC\n" + std::string(25, ' ') + "M-FNR\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nupdate-screen\n"), std::string::npos);  // no key: the name alone
}

TEST_F(BindingListTest, KeysFollowTheBindingTableOrder) {
    ASSERT_EQ(remove_key_binding(0x0141), TRUE);  // ^A: the last binding, M-FNR, moves first
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    // Keys are listed in slot order, so M-FNR, now in the earlier slot that ^A had, comes out
    // ahead of M-FNC.
    EXPECT_NE(buffer_text(list()).find("nop" + std::string(22, ' ') + "M-FNR\n" + std::string(25, ' ') + "M-FNC\n"),
              std::string::npos);
}

TEST_F(BindingListTest, AnotherListReusesTheBufferFromScratch) {
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    std::string first = buffer_text(list());
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(list()), first);
    int named = 0;
    // Walks the whole buffer list, because a lookup by name would not show a second buffer with
    // the same name.
    for (Buffer* b = buffer_list_head; b; b = b->next) named += std::strcmp(b->name, "Binding list") == 0;
    EXPECT_EQ(named, 1);
}

TEST_F(BindingListTest, AproposListsTheCommandsWhoseNameHoldsTheText) {
    pc().type("word\r");
    EXPECT_EQ(apropos(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(list()),
              expected_list([](const char* name) { return std::strstr(name, "word") != nullptr; }));
    // The second search runs while the first result is on display and must replace it, not add to
    // it.
    pc().type("-b\r");
    EXPECT_EQ(apropos(FALSE, 1), TRUE);
    EXPECT_EQ(buffer_text(list()),
              expected_list([](const char* name) { return std::strstr(name, "-b") != nullptr; }));
}

TEST_F(BindingListTest, AproposMatchesExactlyAndStillShowsAnEmptyList) {
    // The capital W matches no name, since case counts. The buffer is then wholly empty, without
    // the closing empty line, just as expected_list returns for no commands.
    pc().type("Word\r");
    EXPECT_EQ(apropos(FALSE, 1), TRUE);
    ASSERT_NE(list(), nullptr);
    EXPECT_EQ(buffer_text(list()), "");
    EXPECT_EQ(current_buffer, list());
}

TEST_F(BindingListTest, AproposWithoutAnAnswerListsNothing) {
    pc().type("\r");
    EXPECT_EQ(apropos(FALSE, 1), FALSE);
    // The byte 0x07 is ^G, which aborts the prompt. An empty answer gives FALSE and an abort gives
    // ABORTED; after both there is still no list and a single window.
    pc().type("wo\x07");
    EXPECT_EQ(apropos(FALSE, 1), ABORTED);
    EXPECT_EQ(list(), nullptr);
    EXPECT_EQ(window_list_head->next, nullptr);
}

TEST_F(BindingListTest, NoListWhenTheWindowCannotBeSplit) {
    // A split needs at least three rows, so two are one too few.
    current_window->rows = 2;
    EXPECT_EQ(describe_bindings(FALSE, 1), FALSE);
    EXPECT_EQ(list(), nullptr);
    EXPECT_NE(message(), "");  // the split said why
}

TEST_F(BindingListTest, AChangedListThatMayNotBeDiscardedIsNotShown) {
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    // The changed flag makes the next call ask before it throws the text away; the "n" typed below
    // refuses, and the old list must survive.
    list()->flags |= BUFFER_CHANGED;
    std::string kept = buffer_text(list());
    pc().type("n");
    EXPECT_EQ(describe_bindings(FALSE, 1), FALSE);
    EXPECT_EQ(message(), "Can not display binding list");
    EXPECT_EQ(buffer_text(list()), kept);
}

TEST_F(BindingListTest, OutOfMemoryStopsTheListAndSaysSo) {
    for (int skip : {0, 3, 40}) {
        SCOPED_TRACE(skip);
        // A fresh editor for each pass, so that a list from the pass before cannot satisfy the
        // checks.
        start_test_editor();
        // Room for the split window, the buffer and its header line, then some lines.
        pc().skip_allocations = 3 + skip;
        // With the skips above, 3, 6 or 43 allocations succeed before one fails.
        pc().fail_allocations = 1;
        EXPECT_EQ(describe_bindings(FALSE, 1), FALSE);
        EXPECT_EQ(message(), "[OUT OF MEMORY]");
        ASSERT_NE(list(), nullptr);
        EXPECT_TRUE(list()->modes & MODE_VIEW);
        // A list cut short is still left in view mode and unchanged, like a complete one.
        EXPECT_FALSE(list()->flags & BUFFER_CHANGED);
        std::string full = expected_list([](const char*) { return true; });
        std::string partial = buffer_text(list());
        EXPECT_LT(partial.size(), full.size());
        pc().fail_allocations = 0;
    }
}

TEST_F(BindingListTest, FullListHas187Lines) {
    EXPECT_EQ(describe_bindings(FALSE, 1), TRUE);
    int lines = 0;
    // Counts from the first line round to the header and leaves out the empty line that ends the
    // list. The total is a fixed number, so it also catches a change made to the program's tables
    // and the expected tables alike.
    for (Line* l = list()->header->next; l != list()->header; l = l->next)
        if (l->length > 0) ++lines;
    EXPECT_EQ(lines, 187);
    std::string text = buffer_text(list());
    EXPECT_NE(text.find("previous-page" + std::string(12, ' ') + "^Z\n" + std::string(25, ' ') + "M-V\n" +
                        std::string(25, ' ') + "FNI\n"),
              std::string::npos);
    EXPECT_NE(text.find("execute-procedure" + std::string(8, ' ') + "M-^E\n"), std::string::npos);
    EXPECT_NE(text.find("\nrun" + std::string(22, ' ') + "M-^E\n"), std::string::npos);
    EXPECT_NE(text.find("\nreverse-incremental-search^XR\n"), std::string::npos);
    EXPECT_NE(text.find("\nclear-message-line\n"), std::string::npos);
}

}  // namespace
