// The fixture of the region, word and paragraph command tests: the editor fixture with
// the mark, the kill buffer's text and the VIEW-mode refusal at hand.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "core/line.h"
#include "core/modes.h"
#include "support/editor_fixture.h"

class EditCommandTest : public EditorTest {
protected:
    static void set_mark(int line_index, int offset) {
        current_window->mark_line = line_at(line_index);
        current_window->mark_offset = offset;
    }
    // The mark as (line index, offset).
    static std::pair<int, int> mark() {
        int index = 0;
        for (Line* l = current_buffer->header->next; l != current_window->mark_line; l = l->next) ++index;
        return {index, int(current_window->mark_offset)};
    }
    static std::string kill_buffer_text() {
        std::string text;
        for (KillChunk* c = kill_head; c; c = c->next)
            text.append(reinterpret_cast<const char*>(c->data),
                        size_t(c == kill_tail ? kill_tail_used : KILL_CHUNK_SIZE));
        return text;
    }
    // Each command, run in the current buffer switched to VIEW, is refused before it
    // does anything: FALSE, one beep and the message; text, point and kill buffer stay.
    void expect_refused_in_view(std::initializer_list<CommandFunction> commands) {
        std::string text = buffer_text();
        std::pair<int, int> where = point();
        append_to_kill_buffer('k');
        std::string killed = kill_buffer_text();
        last_command_flags = 0;
        current_buffer->modes |= MODE_VIEW;
        for (CommandFunction command : commands) {
            pc().beeps = 0;
            EXPECT_EQ(command(FALSE, 1), FALSE);
            EXPECT_EQ(pc().beeps, 1);
            EXPECT_EQ(message(), "[Key illegal in VIEW mode]");
            EXPECT_EQ(point(), where);
        }
        EXPECT_EQ(buffer_text(), text);
        EXPECT_EQ(kill_buffer_text(), killed);
        EXPECT_EQ(current_buffer->flags & BUFFER_CHANGED, 0);
    }
};
