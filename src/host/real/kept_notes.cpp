/*
 * Gathers notes in one fixed static buffer and later passes them to a callback in pieces,
 * allocating nothing itself. Showing the notes leaves them in place; forget_notes empties the
 * buffer and lets notes be taken again after a cut.
 */
#include "host/real/kept_notes.h"

#include <cstring>
#include <string_view>

#include "host/host.h"

namespace host {

namespace {

// Room for thousands of lines that name files, hundreds even of the longest names
// shown by number.
constexpr size_t NOTE_ROOM = 256 * 1024;
char notes[NOTE_ROOM];
size_t notes_length = 0;
bool notes_cut = false;

}  // namespace

void keep_note(const char* text) {
    if (notes_cut) return;
    size_t length = std::strlen(text);
    // Subtracting cannot wrap, as notes_length never exceeds NOTE_ROOM. No terminator is stored:
    // with 4 bytes left, a 4-byte note fits and a 5-byte one cuts.
    if (length <= NOTE_ROOM - notes_length) {
        std::memcpy(notes + notes_length, text, length);
        notes_length += length;
        return;
    }
    // Set for good, so no later, shorter note can follow the gap. A line begun by earlier calls is
    // trimmed too.
    notes_cut = true;
    while (notes_length > 0 && notes[notes_length - 1] != '\n') --notes_length;
}

// A first note too big for the buffer leaves length 0, yet the loss must still be shown.
bool notes_kept() { return notes_length > 0 || notes_cut; }

void write_printable(const char* text, size_t length, NoteWriter write) {
    std::string_view rest(text, length);
    char piece[512];
    while (!rest.empty()) {
        size_t shown;
        // Each round must consume at least one byte, or the loop would not end.
        rest.remove_prefix(printable_piece(rest, piece, sizeof piece, shown, true));
        write(piece, shown);
    }
}

void show_kept_notes(NoteWriter write) {
    write_printable(notes, notes_length, write);
    if (notes_cut) {
        static const char lost[] = "quelm: more notes were lost: no room was left for them\n";
        write(lost, sizeof lost - 1);
    }
}

void forget_notes() {
    notes_length = 0;
    notes_cut = false;
}

}  // namespace host
