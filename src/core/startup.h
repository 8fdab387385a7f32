// Start-up: the screen, the first buffers and the first window.
#pragma once

// Opens the screen and makes "main", "[List]" and the first window; ends the program
// with status 1 when any of them cannot be had.
void start_editor_session();
