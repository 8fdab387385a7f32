// Terminal strings as the curses library sends them, padding done: a delay written
// in a terminal description (such as "$<2>") becomes the pad bytes the terminal
// needs, or nothing, and never reaches the screen as text.
#pragma once

#include <string>

namespace host {

// Of the terminal set up by the presenter.
std::string padded_output(const std::string& bytes);

}  // namespace host
