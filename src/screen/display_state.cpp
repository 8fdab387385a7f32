/*
 * Starts, and is reset, with a full repaint owed to the screen.
 */
#include "screen/display_state.h"

bool full_redraw_pending = true;

void reset_display_state() { full_redraw_pending = true; }
