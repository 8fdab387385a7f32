// The screen follows the terminal: when the terminal changes size, the editor takes
// the new size as change-screen-size and change-screen-width would (3 to 50 rows, 10
// to 80 columns), except that the current window never closes, and repaints, keeping
// what the message line showed.
#pragma once

// True while the command loop reads the next command's keys. Only then does the news
// of windows a smaller terminal closed take the message line: a command asking there
// keeps its question.
extern bool between_commands;

void follow_terminal_size();
