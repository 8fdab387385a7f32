// The one way back to a clean editor: every module's state to its initial values.
#include "core/buffer.h"
#include "core/editor_state.h"
#include "core/heap.h"
#include "core/line.h"
#include "core/window.h"
#include "core/window_navigation.h"
#include "edit/tabs.h"
#include "files/cipher.h"
#include "files/file_io.h"
#include "files/shell_commands.h"
#include "keys/command_table.h"
#include "keys/help.h"
#include "keys/key_macro.h"
#include "keys/prompts.h"
#include "macro/macro_language.h"
#include "screen/display_state.h"
#include "screen/message_line.h"
#include "screen/pc_display.h"
#include "screen/terminal.h"
#include "search/incremental_search.h"
#include "search/search.h"
#include "screen/virtual_screen.h"

void reset_editor_state();

namespace {

// Each next pointer is read before its record is released, since the record can't be used
// afterwards.
void free_all_windows_and_buffers() {
    while (window_list_head) {
        Window* w = window_list_head;
        window_list_head = w->next;
        heap_delete(w);
    }
    // The motion commands dereference current_window unchecked, so none may run until a window
    // exists again.
    current_window = nullptr;
    while (buffer_list_head) {
        Buffer* b = buffer_list_head;
        buffer_list_head = b->next;
        Line* header = b->header;
        // Starts after the header and ends on coming back to it, so an empty buffer skips the
        // loop. The header is therefore released separately below.
        for (Line* l = header->next; l != header;) {
            Line* next = l->next;
            release_record(l);
            l = next;
        }
        release_record(header);
        heap_delete(b);
    }
    current_buffer = nullptr;
    // This would otherwise still point at a buffer released above.
    list_buffer = nullptr;
}

}  // namespace

void reset_editor() {
    // Goes first because it finds the records through the list heads; if those were cleared
    // beforehand, the windows, buffers and lines could no longer be reached.
    free_all_windows_and_buffers();
    reset_editor_state();
    reset_line_store();
    reset_window_navigation();
    reset_terminal();
    reset_pc_display();
    reset_display_state();
    reset_virtual_screen();
    reset_message_line();
    reset_key_macro();
    reset_key_bindings();
    reset_search();
    reset_incremental_search();
    reset_prompts();
    reset_help();
    reset_file_io();
    reset_cipher();
    reset_shell_commands();
    reset_tabs();
    reset_macro_language();
}
