// Line file input and output: one text file open at a time, read line by line and
// written line by line through large buffered blocks, deciphered and enciphered on
// the way in CRYPT mode.
//
// On disk: LF ends a line, and so does CR LF (the CR is not kept); a CR before any
// other byte stays in the line. Every byte, NUL and ^Z included, is an ordinary
// character. Writing puts a line end after every line, the last one too: LF, or CR LF
// for a file that had them.
#pragma once

#include <cstdint>

struct Line;

// File status of the file operations.
inline constexpr int FILE_OK = 0;
inline constexpr int FILE_NOT_FOUND = 1;
inline constexpr int FILE_AT_END = 2;
inline constexpr int FILE_ERROR = 3;      // a message has been shown
inline constexpr int FILE_NO_MEMORY = 4;  // no message has been shown

// The size of the blocks in which files are read and written.
inline constexpr int32_t FILE_STREAM_BUFFER_SIZE = 128 * 1024;

// FILE_NOT_FOUND (no message) when the file does not exist; FILE_ERROR with a
// message when it exists but cannot be read (no permission, a directory, a device).
int file_open_read(const char* file_name);
// Whether the first line end read since file_open_read was CR LF.
bool file_read_crlf();
// Opens a safe save of the file, its lines to end in CR LF or LF: the old file stays
// as it was until file_close has the new contents on the disk. FILE_ERROR with
// "Cannot open file for writing: " and the reason.
int file_open_write(const char* file_name, bool crlf = false);
// Closes the file. A save whose writing failed is dropped here, leaving the old file
// as it was; a save that cannot be finished shows "Write I/O error: " with the reason
// when the disk, the quota or the size limit stopped it, else "Error closing file: "
// with the reason; an in-place save that could not put the old bytes back either
// shows "File damaged: the old text could not be put back: " and why.
int file_close();
// Writes length bytes of text and a line end. After a failed write every later line
// fails too ("Write I/O error: " and the reason).
int file_write_line(const unsigned char* text, int32_t length);
// The next line without its line end, deciphered in CRYPT mode: FILE_OK with text and
// length (valid until the next read or the close), FILE_AT_END, FILE_ERROR ("File
// read error") or FILE_NO_MEMORY.
int file_read_line(const unsigned char*& text, int32_t& length);
// The record holding the line just read, length long, when that line was gathered
// into one that fits it (a line longer than a block); the caller owns it from now on.
// Null otherwise: the text is then copied.
Line* file_take_line(int32_t length);

void reset_file_io();
