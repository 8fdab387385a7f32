#include <cstring>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/line.h"
#include "core/motion.h"
#include "core/screen_size.h"
#include "core/window_layout.h"
#include "core/window_navigation.h"
#include "edit/c_mode.h"
#include "edit/char_commands.h"
#include "edit/mode_commands.h"
#include "edit/paragraphs.h"
#include "edit/regions.h"
#include "edit/tabs.h"
#include "edit/words.h"
#include "files/cipher.h"
#include "files/file_commands.h"
#include "files/shell_commands.h"
#include "keys/binding_commands.h"
#include "keys/command_table.h"
#include "keys/help.h"
#include "macro/macros.h"
#include "macro/scripts.h"
#include "macro/variables.h"
#include "search/incremental_search.h"
#include "search/replace.h"
#include "search/search.h"

// The default bindings, in their fixed order, closed by an empty entry.
const KeyBinding default_key_bindings[] = {
    {0x0141, beginning_of_line},   // ^A
    {0x0142, backward_character},  // ^B
    {0x0143, insert_space},        // ^C
    {0x0144, delete_next_character}, // ^D
    {0x0145, end_of_line},         // ^E
    {0x0146, forward_character},   // ^F
    {0x0147, abort_command},       // ^G
    {0x0148, delete_previous_character}, // ^H
    {0x0149, handle_tab},          // ^I
    {0x014A, newline_and_indent},  // ^J
    {0x014B, kill_to_end_of_line}, // ^K
    {0x014C, clear_and_redraw},    // ^L
    {0x014D, newline},             // ^M
    {0x014E, next_line},           // ^N
    {0x014F, open_line},           // ^O
    {0x0150, previous_line},       // ^P
    {0x0151, quote_character},     // ^Q
    {0x0152, search_reverse},      // ^R
    {0x0153, search_forward},      // ^S
    {0x0154, transpose_characters}, // ^T
    {0x0155, universal_argument},  // ^U
    {0x0156, next_page},           // ^V
    {0x0157, kill_region},         // ^W
    {0x0158, ctlx_prefix},         // ^X
    {0x0159, yank},                // ^Y
    {0x015A, previous_page},       // ^Z
    {0x015D, meta_prefix},         // ^]
    {0x0542, list_buffers},        // ^X^B
    {0x0543, exit_quelm},          // ^X^C
    {0x0544, detab_line},          // ^X^D
    {0x0545, entab_line},          // ^X^E
    {0x0546, find_file},           // ^X^F
    {0x0549, insert_file},         // ^X^I
    {0x054C, case_region_lower},   // ^X^L
    {0x054D, delete_mode},         // ^X^M
    {0x054E, move_window_down},    // ^X^N
    {0x054F, delete_blank_lines},  // ^X^O
    {0x0550, move_window_up},      // ^X^P
    {0x0552, read_file},           // ^X^R
    {0x0553, save_file},           // ^X^S
    {0x0554, trim_line},           // ^X^T
    {0x0555, case_region_upper},   // ^X^U
    {0x0556, view_file},           // ^X^V
    {0x0557, write_file},          // ^X^W
    {0x0558, exchange_point_and_mark}, // ^X^X
    {0x055A, shrink_window},       // ^X^Z
    {0x043F, describe_key},        // ^X?
    {0x0421, shell_command},       // ^X!
    {0x0440, pipe_command},        // ^X@
    {0x0423, filter_buffer},       // ^X#
    {0x043D, buffer_position},     // ^X=
    {0x0428, begin_macro},         // ^X(
    {0x0429, end_macro},           // ^X)
    {0x045E, grow_window},         // ^X^
    {0x0430, delete_window},       // ^X0
    {0x0431, delete_other_windows}, // ^X1
    {0x0432, split_current_window}, // ^X2
    {0x0441, set_variable},        // ^XA
    {0x0442, select_buffer},       // ^XB
    {0x0443, i_shell},             // ^XC
    {0x0445, execute_macro},       // ^XE
    {0x0446, set_fill_column},     // ^XF
    {0x044B, delete_buffer},       // ^XK
    {0x044D, add_mode},            // ^XM
    {0x044E, change_file_name},    // ^XN
    {0x044F, next_window},         // ^XO
    {0x0450, previous_window},     // ^XP
    {0x0452, reverse_incremental_search}, // ^XR
    {0x0453, incremental_search},  // ^XS
    {0x0457, resize_window},       // ^XW
    {0x0458, next_buffer},         // ^XX
    {0x045A, grow_window},         // ^XZ
    {0x0343, count_words},         // M-^C
    {0x0345, execute_procedure},   // M-^E
    {0x0346, goto_matching_fence}, // M-^F
    {0x0348, delete_previous_word}, // M-^H
    {0x034B, unbind_key},          // M-^K
    {0x034C, redraw_display},      // M-^L
    {0x034D, delete_global_mode},  // M-^M
    {0x034E, name_buffer},         // M-^N
    {0x0352, query_replace_string}, // M-^R
    {0x0353, change_screen_size},  // M-^S
    {0x0354, change_screen_width}, // M-^T
    {0x0356, scroll_next_down},    // M-^V
    {0x0357, kill_paragraph},      // M-^W
    {0x035A, scroll_next_up},      // M-^Z
    {0x0220, set_mark},            // M-(space)
    {0x023F, help},                // M-?
    {0x0221, redraw_display},      // M-!
    {0x022E, set_mark},            // M-.
    {0x023E, end_of_file},         // M->
    {0x023C, beginning_of_file},   // M-<
    {0x027E, unmark_buffer},       // M-~
    {0x0241, apropos},             // M-A
    {0x0242, previous_word},       // M-B
    {0x0243, case_word_capitalize}, // M-C
    {0x0244, delete_next_word},    // M-D
    {0x0245, set_encryption_key},  // M-E
    {0x0246, next_word},           // M-F
    {0x0247, goto_line},           // M-G
    {0x024B, bind_to_key},         // M-K
    {0x024C, case_word_lower},     // M-L
    {0x024D, add_global_mode},     // M-M
    {0x024E, next_paragraph},      // M-N
    {0x0250, previous_paragraph},  // M-P
    {0x0251, fill_paragraph},      // M-Q
    {0x0252, replace_string},      // M-R
    {0x0255, case_word_upper},     // M-U
    {0x0256, previous_page},       // M-V
    {0x0257, copy_region},         // M-W
    {0x0258, execute_named_command}, // M-X
    {0x025A, quick_exit},          // M-Z
    {0x027F, delete_previous_word}, // M-(byte 0x7F)
    {0x095F, hunt_forward},        // FN^_
    {0x0953, hunt_backward},       // FN^S
    {0x0847, beginning_of_file},   // FNG
    {0x0848, previous_line},       // FNH
    {0x0849, previous_page},       // FNI
    {0x084B, backward_character},  // FNK
    {0x084D, forward_character},   // FNM
    {0x084F, end_of_file},         // FNO
    {0x0850, next_line},           // FNP
    {0x0851, next_page},           // FNQ
    {0x0852, insert_space},        // FNR
    {0x0853, delete_next_character}, // FNS
    {0x0873, previous_word},       // FNs
    {0x0874, next_word},           // FNt
    {0x0884, previous_paragraph},  // FN(byte 0x84)
    {0x0876, next_paragraph},      // FNv
    {0x0854, execute_macro_1},     // FNT
    {0x0855, execute_macro_2},     // FNU
    {0x0856, execute_macro_3},     // FNV
    {0x0857, execute_macro_4},     // FNW
    {0x0858, execute_macro_5},     // FNX
    {0x0859, execute_macro_6},     // FNY
    {0x085A, execute_macro_7},     // FNZ
    {0x085B, execute_macro_8},     // FN[
    {0x085C, execute_macro_9},     // FN(backslash)
    {0x085D, execute_macro_10},    // FN]
    {0x007F, delete_previous_character}, // (byte 0x7F)
    {0x0A57, wrap_word},           // M-FNW
    {0x0A43, nop},                 // M-FNC
    {0x0A52, nop},                 // M-FNR
    {0, nullptr},
};

KeyBinding key_bindings[KEY_BINDINGS_SIZE];

void reset_key_bindings() {
    for (KeyBinding& b : key_bindings) b = KeyBinding{};
    for (int i = 0; default_key_bindings[i].function; ++i) key_bindings[i] = default_key_bindings[i];
}

const KeyBinding* binding_for_key_code(KeyCode code) {
    for (const KeyBinding* b = key_bindings; b->function; ++b)
        if (b->code == code) return b;
    return nullptr;
}

CommandFunction function_for_key_code(KeyCode code) {
    const KeyBinding* b = binding_for_key_code(code);
    return b ? b->function : nullptr;
}

int live_binding_count() {
    int count = 0;
    while (key_bindings[count].function) ++count;
    return count;
}

int remove_key_binding(KeyCode code) {
    KeyBinding* found = key_bindings;
    while (found->function && found->code != code) ++found;
    if (!found->function) return FALSE;
    KeyBinding* last = key_bindings + live_binding_count() - 1;
    *found = *last;
    *last = KeyBinding{0, nullptr};
    return TRUE;
}
