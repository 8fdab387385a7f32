// Helpers of the macro language's tests: evaluating tokens as a command line would,
// and buffers filled with script lines.
#pragma once

#include <string>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "macro/tokens.h"
#include "support/editor_fixture.h"

class MacroTest : public EditorTest {
protected:
    // The value of the next token of line, read as a function's argument is, and what
    // is left of the line afterwards.
    std::string value_of(const char* line) {
        command_line_rest = line;
        char value[STRING_SIZE];
        read_macro_argument(value);
        rest_ = command_line_rest;
        command_line_rest = "";
        return value;
    }
    const std::string& rest() const { return rest_; }

    // A buffer of that name holding just the lines of text ('\n' separated).
    static Buffer* make_buffer(const char* name, const std::string& text, uint8_t flags = 0) {
        Buffer* b = find_buffer(name, TRUE, flags);
        fill_buffer(b, text);
        return b;
    }
    static void fill_buffer(Buffer* b, const std::string& text) {
        Buffer* shown = current_buffer;
        current_buffer = b;
        set_text(text);
        current_buffer = shown;
        b->point_line = b->header->next;
        b->point_offset = 0;
    }

private:
    std::string rest_;
};
