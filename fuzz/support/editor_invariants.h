// What must hold between any two commands, whatever they were.
#pragma once

// Aborts through invariant_broken unless: every buffer's lines form a proper ring
// through its header; every window shows a buffer of the list, and its top line,
// point and mark lie in that buffer's lines (offsets within the line); each buffer's
// window count is the number of windows on it; the windows tile the rows above the
// message line, top to bottom, each with its mode line; the current window is one of
// them and shows the current buffer.
void check_editor_invariants();

// Aborts unless every block the sandbox host's heap holds belongs to the editor's
// state: a buffer, its lines, a window, the kill text, the last match, the compiled
// pattern's classes, a user variable's value, the virtual screen (and at most one
// private cache block of the redisplay). Holds between commands, not inside one.
void check_no_stray_block();
