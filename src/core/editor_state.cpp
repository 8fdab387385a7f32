/*
 * Defines the state shared across the editor and resets its plain values. The defaults appear
 * twice, in the definitions and in reset_editor_state, and must be changed together; the reset
 * leaves the buffer and window pointers alone.
 */
#include "core/editor_state.h"

#include "core/buffer.h"
#include "core/window.h"

uint16_t this_command_flags = 0;
uint16_t last_command_flags = 0;
int32_t goal_column = 0;
int16_t fill_column = 72;
uint16_t global_modes = 0;
uint8_t global_fg_color = 7;
uint8_t global_bg_color = 0;
bool restricted = false;
int16_t autosave_interval = 256;
int16_t autosave_countdown = 256;

Buffer* buffer_list_head = nullptr;
Buffer* current_buffer = nullptr;
Buffer* list_buffer = nullptr;
Window* window_list_head = nullptr;
Window* current_window = nullptr;

void reset_editor_state() {
    this_command_flags = 0;
    last_command_flags = 0;
    goal_column = 0;
    fill_column = 72;
    global_modes = 0;
    global_fg_color = 7;
    global_bg_color = 0;
    restricted = false;
    autosave_interval = 256;
    autosave_countdown = 256;
}
