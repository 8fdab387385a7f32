/*
 * Translates between command names and the functions that carry them out, through one constant
 * table closed by an empty name. Two linear scans serve the two directions, one comparing function
 * pointers and the other comparing whole names. A third look-up starts from a key text: the text
 * becomes a key code, the live bindings turn that code into a function, and the table turns the
 * function into a name. The table never changes at run time, so only the bindings can make that
 * third answer differ between calls.
 */
#include "keys/command_table.h"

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
#include "keys/help.h"
#include "macro/macros.h"
#include "macro/scripts.h"
#include "macro/variables.h"
#include "screen/pc_display.h"
#include "screen/virtual_screen.h"
#include "search/incremental_search.h"
#include "search/replace.h"
#include "search/search.h"

// In the table's fixed order: completion and the binding list depend on it.
const CommandEntry command_table[] = {
    {"abort-command", abort_command},
    {"add-mode", add_mode},
    {"add-global-mode", add_global_mode},
    {"apropos", apropos},
    {"backward-character", backward_character},
    {"begin-macro", begin_macro},
    {"beginning-of-file", beginning_of_file},
    {"beginning-of-line", beginning_of_line},
    {"bind-to-key", bind_to_key},
    {"buffer-position", buffer_position},
    {"case-region-lower", case_region_lower},
    {"case-region-upper", case_region_upper},
    {"case-word-capitalize", case_word_capitalize},
    {"case-word-lower", case_word_lower},
    {"case-word-upper", case_word_upper},
    {"change-file-name", change_file_name},
    {"change-screen-size", change_screen_size},
    {"change-screen-width", change_screen_width},
    {"clear-and-redraw", clear_and_redraw},
    {"clear-message-line", clear_message_line},
    {"copy-region", copy_region},
    {"count-words", count_words},
    {"ctlx-prefix", ctlx_prefix},
    {"delete-blank-lines", delete_blank_lines},
    {"delete-buffer", delete_buffer},
    {"delete-mode", delete_mode},
    {"delete-global-mode", delete_global_mode},
    {"delete-next-character", delete_next_character},
    {"delete-next-word", delete_next_word},
    {"delete-other-windows", delete_other_windows},
    {"delete-previous-character", delete_previous_character},
    {"delete-previous-word", delete_previous_word},
    {"delete-window", delete_window},
    {"describe-bindings", describe_bindings},
    {"describe-key", describe_key},
    {"detab-line", detab_line},
    {"end-macro", end_macro},
    {"end-of-file", end_of_file},
    {"end-of-line", end_of_line},
    {"entab-line", entab_line},
    {"exchange-point-and-mark", exchange_point_and_mark},
    {"execute-buffer", execute_buffer},
    {"execute-command-line", execute_command_line},
    {"execute-file", execute_file},
    {"execute-macro", execute_macro},
    {"execute-macro-1", execute_macro_1},
    {"execute-macro-2", execute_macro_2},
    {"execute-macro-3", execute_macro_3},
    {"execute-macro-4", execute_macro_4},
    {"execute-macro-5", execute_macro_5},
    {"execute-macro-6", execute_macro_6},
    {"execute-macro-7", execute_macro_7},
    {"execute-macro-8", execute_macro_8},
    {"execute-macro-9", execute_macro_9},
    {"execute-macro-10", execute_macro_10},
    {"execute-macro-11", execute_macro_11},
    {"execute-macro-12", execute_macro_12},
    {"execute-macro-13", execute_macro_13},
    {"execute-macro-14", execute_macro_14},
    {"execute-macro-15", execute_macro_15},
    {"execute-macro-16", execute_macro_16},
    {"execute-macro-17", execute_macro_17},
    {"execute-macro-18", execute_macro_18},
    {"execute-macro-19", execute_macro_19},
    {"execute-macro-20", execute_macro_20},
    {"execute-macro-21", execute_macro_21},
    {"execute-macro-22", execute_macro_22},
    {"execute-macro-23", execute_macro_23},
    {"execute-macro-24", execute_macro_24},
    {"execute-macro-25", execute_macro_25},
    {"execute-macro-26", execute_macro_26},
    {"execute-macro-27", execute_macro_27},
    {"execute-macro-28", execute_macro_28},
    {"execute-macro-29", execute_macro_29},
    {"execute-macro-30", execute_macro_30},
    {"execute-macro-31", execute_macro_31},
    {"execute-macro-32", execute_macro_32},
    {"execute-macro-33", execute_macro_33},
    {"execute-macro-34", execute_macro_34},
    {"execute-macro-35", execute_macro_35},
    {"execute-macro-36", execute_macro_36},
    {"execute-macro-37", execute_macro_37},
    {"execute-macro-38", execute_macro_38},
    {"execute-macro-39", execute_macro_39},
    {"execute-macro-40", execute_macro_40},
    {"execute-named-command", execute_named_command},
    {"execute-procedure", execute_procedure},
    {"exit-quelm", exit_quelm},
    {"fill-paragraph", fill_paragraph},
    {"filter-buffer", filter_buffer},
    {"find-file", find_file},
    {"forward-character", forward_character},
    {"goto-line", goto_line},
    {"goto-matching-fence", goto_matching_fence},
    {"grow-window", grow_window},
    {"handle-tab", handle_tab},
    {"hunt-forward", hunt_forward},
    {"hunt-backward", hunt_backward},
    {"help", help},
    {"i-shell", i_shell},
    {"incremental-search", incremental_search},
    {"insert-file", insert_file},
    {"insert-space", insert_space},
    {"insert-string", insert_string},
    {"kill-paragraph", kill_paragraph},
    {"kill-region", kill_region},
    {"kill-to-end-of-line", kill_to_end_of_line},
    {"label-function-key", label_function_key},
    {"list-buffers", list_buffers},
    {"meta-prefix", meta_prefix},
    {"move-window-down", move_window_down},
    {"move-window-up", move_window_up},
    {"name-buffer", name_buffer},
    {"newline", newline},
    {"newline-and-indent", newline_and_indent},
    {"next-buffer", next_buffer},
    {"next-line", next_line},
    {"next-page", next_page},
    {"next-paragraph", next_paragraph},
    {"next-window", next_window},
    {"next-word", next_word},
    {"nop", nop},
    {"open-line", open_line},
    {"pipe-command", pipe_command},
    {"previous-line", previous_line},
    {"previous-page", previous_page},
    {"previous-paragraph", previous_paragraph},
    {"previous-window", previous_window},
    {"previous-word", previous_word},
    {"query-replace-string", query_replace_string},
    {"quick-exit", quick_exit},
    {"quote-character", quote_character},
    {"read-file", read_file},
    {"redraw-display", redraw_display},
    {"resize-window", resize_window},
    {"restore-window", restore_window},
    {"replace-string", replace_string},
    {"reverse-incremental-search", reverse_incremental_search},
    {"run", execute_procedure},
    {"save-file", save_file},
    {"save-window", save_window},
    {"scroll-next-up", scroll_next_up},
    {"scroll-next-down", scroll_next_down},
    {"search-forward", search_forward},
    {"search-reverse", search_reverse},
    {"select-buffer", select_buffer},
    {"set", set_variable},
    {"set-encryption-key", set_encryption_key},
    {"set-fill-column", set_fill_column},
    {"set-mark", set_mark},
    {"shell-command", shell_command},
    {"shrink-window", shrink_window},
    {"split-current-window", split_current_window},
    {"store-macro", store_macro},
    {"store-procedure", store_procedure},
    {"transpose-characters", transpose_characters},
    {"trim-line", trim_line},
    {"unbind-key", unbind_key},
    {"universal-argument", universal_argument},
    {"unmark-buffer", unmark_buffer},
    {"update-screen", update_screen},
    {"view-file", view_file},
    {"wrap-word", wrap_word},
    {"write-file", write_file},
    {"write-message", write_message},
    {"yank", yank},
    {"", nullptr},
};

// Compares function pointers, so a function listed under two names answers with the earlier one:
// execute_procedure stands under "execute-procedure" and later under "run", and the result is
// "execute-procedure". Moving the "run" entry above the other would change the name reported. The
// result points at the table's own string literal, which lives as long as the program and must not
// be freed.
const char* command_name_for_function(CommandFunction function) {
    // The end test reads the name, not the function, so an empty name stops the scan whatever
    // follows it. A new command must go above the closing entry.
    for (const CommandEntry* e = command_table; e->name[0]; ++e)
        if (e->function == function) return e->name;
    // Reached for a function the table lacks, and also for a null one: the closing entry holds
    // null, but the loop stops before comparing it.
    return nullptr;
}

// Hands back the function without calling it. The name must be a terminated, non-null string and
// must match in full: "set" finds set_variable, while "Set" or "set-m" finds nothing. Both "run"
// and "execute-procedure" give execute_procedure, so going from name to function and back can
// yield a different name.
CommandFunction function_for_command_name(const char* name, const CommandEntry* table) {
    // A table passed in place of the default must also close with an empty name, or the loop runs
    // past its end.
    for (const CommandEntry* e = table; e->name[0]; ++e)
        if (std::strcmp(e->name, name) == 0) return e->function;
    // An empty name ends here too, since the closing entry is never compared. A caller has to test
    // for null before calling the result.
    return nullptr;
}

// Answers from the bindings as they stand at the call, not from the defaults. With the default
// bindings, "M-^E" becomes 0x0345, which is bound to execute_procedure, so the result is
// "execute-procedure"; "M-x" and "M-X" both become 0x0258 and give "execute-named-command".
const char* command_name_for_key_text(const char* text) {
    // No text is refused at this step. An empty one becomes 0x0140, which has no default binding,
    // so the function is then null.
    CommandFunction f = function_for_key_code(key_text_to_code(text));
    const char* name = f ? command_name_for_function(f) : nullptr;
    // Covers two cases: the key has no binding, or its function has no entry in the table. The
    // result is therefore never null.
    return name ? name : "ERROR";
}
