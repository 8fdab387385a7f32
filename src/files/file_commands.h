// The file commands and the operations behind them: finding or making the buffer of
// a file, reading a file into a buffer, inserting one at point, writing a buffer, and
// naming buffers after files.
//
// File names are taken as they are (Linux names are case-sensitive) and must fit
// FILE_NAME_SIZE with their terminator: a longer name is refused with "File name too
// long", never cut.
#pragma once

struct Buffer;

// The first visible buffer other than `except` whose file is the one named, under
// that name or another (a link, a path of another form): the same file is the same
// device and inode. Null when there is none.
Buffer* buffer_holding_file(const char* file_name, const Buffer* except = nullptr);
// Shows the buffer of a file in the current window, reading the file into a new
// buffer when no visible buffer holds it (under this name or another name of the same
// file: a link, a path of another form).
int get_file_buffer(const char* file_name);
// Replaces the current buffer's text with the file's lines. A missing file leaves the
// buffer empty and named after it ("[New file]", FALSE); a file that exists but cannot
// be read, or is read only in part, leaves the buffer without a file name, so that no
// save can overwrite the file. The buffer keeps the file's identity and the form of
// its line ends.
int read_into_buffer(const char* file_name);
// The current buffer's text replaced with the lines another program wrote to the
// file, as read_into_buffer replaces it (a changed buffer asks first, the read hook
// runs), but taken as plain text and leaving the buffer's record of its own file as
// it was: its name, identity, line-end form and cipher. emptied tells whether the
// old text went, which a FALSE result leaves open.
int read_program_output(const char* file_name, bool& emptied);
// Inserts the file's lines before the current window's point line.
int insert_file_at_point(const char* file_name);
// Writes every line of the current buffer, with its line ends' form; the old file
// stays whole unless the new one is complete on the disk. Changes neither the changed
// flag nor the file name; the written file's identity becomes the buffer's.
int write_buffer_to_file(const char* file_name);
// The current buffer's lines written for another program to read: plain text with
// LF line ends, the buffer's record of its file left as it was.
int write_program_input(const char* file_name);
// A buffer name made from a file name's last component, into a destination of
// BUFFER_NAME_SIZE.
void buffer_name_from_file(char* destination, const char* file_name);
// Changes a buffer name (of BUFFER_NAME_SIZE) in place until no buffer has it.
void make_buffer_name_unique(char* name);

int read_file(int f, int n);
int insert_file(int f, int n);
int find_file(int f, int n);
int view_file(int f, int n);
int write_file(int f, int n);
int save_file(int f, int n);
// The automatic save of ASAVE mode: save-file, except that a file another program has
// changed is left as it is, with a message. Asked in the middle of typing, the
// question would take the typed keys for its answer.
int save_file_unasked();
int change_file_name(int f, int n);
