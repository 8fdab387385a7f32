// The whole editor: a stream of keys through the command loop, after a buffer text.
// The input: a flags byte (restricted mode), the first buffer's text up to a NUL,
// then the key bytes, extended keys as 0 and a scan code. After every command (every
// 64th over a large heap) the invariants must hold and every heap block must belong
// to the editor's state (support/editor_invariants.h); once the editor is reset the
// heap must hold none. Files lie in the private directory only and outside programs
// are the fake's; scripts and replayed keyboard macros are held to a budget.
#include <string>

#include "core/command_loop.h"
#include "keys/key_macro.h"
#include "support/editor_invariants.h"
#include "support/fuzz_input.h"
#include "support/test_editor.h"

namespace {

constexpr int COMMAND_BUDGET = 4000;
constexpr int SCRIPT_LINE_BUDGET = 2000;
// The checks walk every line and block, so over a heap of more blocks than this (a
// count of thousands of line ends, say) they run after every 64th command and after
// the last one instead of after each; they would cost far more than the commands.
constexpr size_t BLOCKS_CHECKED_ALWAYS = 20000;

void check_after_command(int turn) {
    if (turn % 64 != 0 && sandbox().blocks.size() > BLOCKS_CHECKED_ALWAYS) return;
    check_editor_invariants();
    check_no_stray_block();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const uint8_t flags = in.byte();
    const std::string text = in.until(0);
    const std::string keys = in.rest();

    SandboxHost& pc = sandbox();
    start_editor_run(flags & 1, SCRIPT_LINE_BUDGET);
    set_buffer_text(text);
    pc.type(keys);
    bool exited = false;
    try {
        for (int turn = 0; turn < COMMAND_BUDGET && (!pc.keys.empty() || key_macro_state == MACRO_PLAYING);
             ++turn) {
            pc.aborts_when_dry = ABORTS_PER_COMMAND;
            command_loop_turn();
            check_after_command(turn);
        }
        check_after_command(0);
    } catch (const host::ProgramExit&) {
        exited = true;
    }
    finish_editor_run(exited);
    return 0;
}
