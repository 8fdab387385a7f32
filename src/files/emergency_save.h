// What the editor keeps when the session ends from outside (a hang-up, a terminate
// signal, the end of input): every changed buffer, each in a file of its own.
#pragma once

// Writes every changed buffer to a new file of mode 0600: beside its file as
// NAME.save (then NAME.save.1, NAME.save.2, ...), or in the home directory as
// quelm-BUFFER.save (numbered the same way) when it has no file name or nothing can
// be made beside its file. No file that exists is written over, nor any buffer's own
// file. A CRYPT buffer with a key is written enciphered. A copy counts once it and
// its directory entry are synced to the disk; one that fails is removed. Leaves the
// lines for the user as notes (host leave_note), buffer by buffer: where each went,
// or that it could not be kept. Asks for no memory, and throws nothing.
void keep_changed_buffers();

// The end of the session: keeps the changed buffers and leaves through the normal
// exit, the lines on standard error once the terminal is restored.
[[noreturn]] void end_session_keeping_changes(int exit_status);
