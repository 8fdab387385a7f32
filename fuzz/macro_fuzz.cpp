// The macro language. The input: a flags byte (a single command line or a whole
// script; restricted mode), then the text. A script runs from a buffer with every
// directive; one that loops for ever is legal, so a budget of lines ends it. Files lie
// in the private directory only, and no outside program is run (the fake host).
// After the run every window must still lie on its buffer's lines, and once the editor
// is reset the heap must hold no block.
#include <string>

#include "core/buffer.h"
#include "core/status.h"
#include "macro/scripts.h"
#include "support/editor_invariants.h"
#include "support/fuzz_input.h"
#include "support/test_editor.h"

namespace {

constexpr int LINE_BUDGET = 2000;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    std::string text = in.rest();

    start_editor_run(flags & 2, LINE_BUDGET);
    bool exited = false;
    try {
        if (flags & 1) {
            set_buffer_text(text);
            run_script_buffer(current_buffer);
        } else {
            if (text.size() > STRING_SIZE - 1) text.resize(STRING_SIZE - 1);
            text = text.substr(0, text.find('\0'));
            run_command_line(text.c_str());
        }
        check_editor_invariants();
        check_no_stray_block();
    } catch (const host::ProgramExit&) {
        exited = true;
    }
    finish_editor_run(exited);
    return 0;
}
