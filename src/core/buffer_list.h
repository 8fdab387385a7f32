// Finding, creating, showing, emptying and removing buffers; the buffer commands.
#pragma once

#include <cstdint>

#include "core/buffer.h"
#include "core/window.h"

// The buffer of that name (cut to its first 15 characters), created at the end of its
// place in name order when absent and create is set; null when absent, when it
// cannot be allocated, or for an empty name.
Buffer* find_buffer(const char* name, int create, uint8_t flags);
// Shows the buffer in the current window and makes it current; a buffer named at
// start-up is read when first shown.
int switch_to_buffer(Buffer* b);
// Empties a buffer, asking first when a visible one has unsaved changes.
int clear_buffer(Buffer* b);
// Removes a buffer that no window shows; never the list buffer.
int discard_buffer(Buffer* b);
int any_buffer_changed();
// In restricted mode, marks the buffer as holding restricted text: whatever a
// restricted script reads, creates, names or changes runs restricted later as a
// script, whoever starts it. The mark stays with the buffer, renamed or not, until it
// is emptied outside restricted mode.
void mark_if_restricted(Buffer* b);

// The buffer list in "[List]". Once a file has been read into that buffer or its text
// changed, the buffer is left to the user under a name of its own and the list goes
// to a new "[List]".
int build_buffer_list(int include_invisible);
// Writes value right-aligned in width columns and a terminator after them; a value
// with more digits than width takes as many columns as it needs, from position 0.
void format_right_aligned_number(char* destination, int width, int64_t value);
int append_list_line(const char* text);
// A window other than the current one, splitting the screen when there is only one.
Window* pick_popup_window();

int select_buffer(int f, int n);
int next_buffer(int f, int n);
int delete_buffer(int f, int n);
int name_buffer(int f, int n);
int unmark_buffer(int f, int n);
int list_buffers(int f, int n);
