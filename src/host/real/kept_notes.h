// What the program has to say on standard error once its screen is gone: kept until
// the end in storage reserved with the program, so that a note can be left, and
// shown, when no memory is left.
#pragma once

#include <cstddef>

namespace host {

// Adds to the notes. Past the room kept for them, the notes end at the last whole
// line, and a line saying that more were lost ends them when they are shown.
void keep_note(const char* text);
bool notes_kept();
// Where shown text goes, a piece at a time (standard error, for the program).
using NoteWriter = void (*)(const char* bytes, size_t length);
// The kept notes shown as text (see printable_text), line ends kept.
void show_kept_notes(NoteWriter write);
// Any text shown so.
void write_printable(const char* text, size_t length, NoteWriter write);

// Forgets the notes (for the tests).
void forget_notes();

}  // namespace host
