// Display state shared with the rest of the editor.
#pragma once

// The next update repaints the whole screen.
extern bool full_redraw_pending;
void reset_display_state();
