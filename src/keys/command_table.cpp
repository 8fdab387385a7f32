#include "keys/command_table.h"

#include <cstring>

#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/line.h"
#include "core/motion.h"
#include "core/screen_size.h"
#include "core/window_layout.h"
#include "core/window_navigation.h"
#include "edit/char_commands.h"
#include "files/cipher.h"
#include "files/file_commands.h"
#include "keys/binding_commands.h"
#include "screen/virtual_screen.h"
#include "search/search.h"

// In the table's fixed order: completion and the binding list depend on it.
const CommandEntry command_table[] = {
    {"abort-command", abort_command},
    {"apropos", apropos},
    {"backward-character", backward_character},
    {"begin-macro", begin_macro},
    {"beginning-of-file", beginning_of_file},
    {"beginning-of-line", beginning_of_line},
    {"bind-to-key", bind_to_key},
    {"buffer-position", buffer_position},
    {"change-file-name", change_file_name},
    {"change-screen-size", change_screen_size},
    {"change-screen-width", change_screen_width},
    {"clear-and-redraw", clear_and_redraw},
    {"ctlx-prefix", ctlx_prefix},
    {"delete-blank-lines", delete_blank_lines},
    {"delete-buffer", delete_buffer},
    {"delete-next-character", delete_next_character},
    {"delete-other-windows", delete_other_windows},
    {"delete-previous-character", delete_previous_character},
    {"delete-window", delete_window},
    {"describe-bindings", describe_bindings},
    {"describe-key", describe_key},
    {"end-macro", end_macro},
    {"end-of-file", end_of_file},
    {"end-of-line", end_of_line},
    {"exchange-point-and-mark", exchange_point_and_mark},
    {"execute-macro", execute_macro},
    {"exit-quelm", exit_quelm},
    {"find-file", find_file},
    {"forward-character", forward_character},
    {"goto-line", goto_line},
    {"grow-window", grow_window},
    {"hunt-forward", hunt_forward},
    {"hunt-backward", hunt_backward},
    {"insert-file", insert_file},
    {"insert-space", insert_space},
    {"insert-string", insert_string},
    {"kill-to-end-of-line", kill_to_end_of_line},
    {"list-buffers", list_buffers},
    {"meta-prefix", meta_prefix},
    {"move-window-down", move_window_down},
    {"move-window-up", move_window_up},
    {"name-buffer", name_buffer},
    {"newline", newline},
    {"next-buffer", next_buffer},
    {"next-line", next_line},
    {"next-page", next_page},
    {"next-paragraph", next_paragraph},
    {"next-window", next_window},
    {"nop", nop},
    {"open-line", open_line},
    {"previous-line", previous_line},
    {"previous-page", previous_page},
    {"previous-paragraph", previous_paragraph},
    {"previous-window", previous_window},
    {"quick-exit", quick_exit},
    {"quote-character", quote_character},
    {"read-file", read_file},
    {"redraw-display", redraw_display},
    {"resize-window", resize_window},
    {"restore-window", restore_window},
    {"save-file", save_file},
    {"save-window", save_window},
    {"scroll-next-up", scroll_next_up},
    {"scroll-next-down", scroll_next_down},
    {"search-forward", search_forward},
    {"search-reverse", search_reverse},
    {"select-buffer", select_buffer},
    {"set-encryption-key", set_encryption_key},
    {"set-fill-column", set_fill_column},
    {"set-mark", set_mark},
    {"shrink-window", shrink_window},
    {"split-current-window", split_current_window},
    {"transpose-characters", transpose_characters},
    {"unbind-key", unbind_key},
    {"universal-argument", universal_argument},
    {"unmark-buffer", unmark_buffer},
    {"update-screen", update_screen},
    {"view-file", view_file},
    {"write-file", write_file},
    {"yank", yank},
    {"", nullptr},
};

const char* command_name_for_function(CommandFunction function) {
    for (const CommandEntry* e = command_table; e->name[0]; ++e)
        if (e->function == function) return e->name;
    return nullptr;
}

CommandFunction function_for_command_name(const char* name, const CommandEntry* table) {
    for (const CommandEntry* e = table; e->name[0]; ++e)
        if (std::strcmp(e->name, name) == 0) return e->function;
    return nullptr;
}

const char* command_name_for_key_text(const char* text) {
    CommandFunction f = function_for_key_code(key_text_to_code(text));
    const char* name = f ? command_name_for_function(f) : nullptr;
    return name ? name : "ERROR";
}
