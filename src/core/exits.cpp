// The ways out of the editor.
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/status.h"
#include "host/host.h"
#include "keys/prompts.h"
#include "screen/message_line.h"
#include "screen/virtual_screen.h"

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
