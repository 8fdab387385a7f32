// Every test of the editor starts here: the fake host installed and cleared, every
// module reset, and a started editor with the buffer "main" shown in one window.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/status.h"
#include "core/window.h"
#include "host/fake/fake_host.h"
#include "support/test_editor.h"


class EditorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    host::FakeHost& pc() { return host::fake(); }
    // The buffer's text, lines joined by '\n' (every line, the last one too, ends in one).
    static std::string buffer_text(const Buffer* b = current_buffer);
    // Replaces the current buffer's text by whole lines built from text ('\n' separated;
    // a trailing '\n' is not an extra line) and puts point at the start.
    static void set_text(const std::string& text);
    // The text a CRYPT buffer with this key reads from the file (in a buffer
    // "reader", made for it).
    static std::string deciphered(const std::string& path, const char* key);
    // Point of the current window as (line index, offset); the end of the buffer is
    // (line count, 0).
    static std::pair<int, int> point();
    static void set_point(int line_index, int offset);
    static Line* line_at(int index, const Buffer* b = current_buffer);
    // The message line's text, trailing blanks removed.
    std::string message() const;
};
