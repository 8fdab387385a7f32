// The ways out of the editor.
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/status.h"
#include "files/file_commands.h"
#include "host/host.h"
#include "keys/prompts.h"
#include "screen/message_line.h"
#include "screen/virtual_screen.h"

// A numeric argument skips the question. Any answer but TRUE clears the message line and is
// returned, and the editor carries on.
int exit_quelm(int f, int) {
    if (!f && any_buffer_changed()) {
        int status = ask_yes_no("Modified buffers exist. Leave anyway");
        if (status != TRUE) {
            message_write("");
            return status;
        }
    }
    close_virtual_screen();
    host::exit_program(0);
}

int quick_exit(int f, int n) {
    // Its saves are refused, and leaving without them would lose the changes.
    if (restricted) return refuse_when_restricted();
    Buffer* kept = current_buffer;
    for (Buffer* b = buffer_list_head; b; b = b->next) {
        // Changed buffers that are invisible are passed over without being saved.
        if (!(b->flags & BUFFER_CHANGED) || (b->flags & BUFFER_INVISIBLE)) continue;
        // save_file is given no buffer, so each one is made current first. The first failure puts
        // the original buffer back and cancels the exit; buffers already saved stay saved.
        current_buffer = b;
        message_write("[Saving %s]", b->file_name);
        message_write("\n");
        int status = save_file(f, n);
        if (status != TRUE) {
            current_buffer = kept;
            return status;
        }
    }
    exit_quelm(f, n);
    return TRUE;
}
