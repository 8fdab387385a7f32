#include "keys/command_table.h"

#include "core/command_loop.h"
#include "core/line.h"

// In the table's fixed order: completion and the binding list depend on it.
const CommandEntry command_table[] = {
    {"abort-command", abort_command},
    {"begin-macro", begin_macro},
    {"ctlx-prefix", ctlx_prefix},
    {"end-macro", end_macro},
    {"execute-macro", execute_macro},
    {"meta-prefix", meta_prefix},
    {"nop", nop},
    {"universal-argument", universal_argument},
    {"yank", yank},
    {"", nullptr},
};
