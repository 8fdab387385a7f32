// The screen follows the terminal: when the terminal changes size, the editor takes
// the new size as change-screen-size and change-screen-width would (3 to 50 rows, 10
// to 80 columns) and repaints, keeping what the message line showed.
#pragma once

// True while the command loop reads the next command's keys. Only then may a smaller
// terminal take the current window away: a command asking in it goes on in it.
extern bool between_commands;

void follow_terminal_size();
