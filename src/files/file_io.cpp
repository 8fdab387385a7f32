#include "files/file_io.h"

#include <cerrno>
#include <cstring>

#include "core/line.h"
#include "files/cipher.h"
#include "host/host.h"
#include "screen/message_line.h"

namespace {

enum class StreamMode : uint8_t { CLOSED, READING, WRITING };

host::FileHandle current_file = -1;
StreamMode stream_mode = StreamMode::CLOSED;
bool stream_failed = false;  // the error indicator; stays set once a call failed
bool stream_drained = false; // the host has no more bytes to give
bool file_at_eof = false;    // a last line without a line end was delivered
bool write_crlf = false;     // writing: lines end in CR LF
int line_ends_read = 0;      // reading: line ends delivered, counted up to one
bool first_end_crlf = false; // reading: the first line end was CR LF
host::FileError write_error = host::FileError::NONE;  // why the writing failed

// The block buffer: bytes read and not yet delivered, or bytes waiting to be written.
unsigned char* stream = nullptr;
// A save goes through this block when the heap has none left: the text must still
// reach the disk when memory has run out, then most of all.
unsigned char spare_write_block[FILE_STREAM_BUFFER_SIZE];
int32_t stream_next = 0;  // reading: the next byte to deliver
int32_t stream_end = 0;   // reading: the end of the bytes read; writing: the bytes held

// Only a line that runs over the end of a block is gathered here; every other line
// is delivered where it lies in the block.
constexpr int32_t LINE_BUFFER_START = 128;
unsigned char* file_line = nullptr;
int32_t file_line_size = 0;

// A line longer than a block is gathered straight into a line record, made as long as
// the rest of the file, so that the reader can take it as it is: a line of many
// megabytes then never exists twice.
Line* long_line = nullptr;
bool delivered_long = false;  // the line delivered last lies in long_line
int64_t file_size = -1;       // reading: the file's length at the opening; -1 unknown
int64_t bytes_taken = 0;      // reading: the bytes read from the file so far

unsigned char* allocate_bytes(int64_t size) {
    return static_cast<unsigned char*>(host::current().allocate(size_t(size)));
}

void free_line_buffer() {
    host::current().release(file_line);
    file_line = nullptr;
    file_line_size = 0;
}

void free_long_line() {
    if (long_line) release_record(long_line);
    long_line = nullptr;
    delivered_long = false;
}

void free_stream() {
    if (stream != spare_write_block) host::current().release(stream);
    stream = nullptr;
    stream_next = stream_end = 0;
}

// Makes room for needed bytes, keeping the kept bytes at the front. Doubling keeps a
// line of many blocks from being copied over and over.
bool grow_line_buffer(int64_t needed, int32_t kept) {
    if (needed <= file_line_size) return true;
    int64_t size = file_line_size < LINE_BUFFER_START ? LINE_BUFFER_START : file_line_size;
    while (size < needed) size *= 2;
    if (size > INT32_MAX) size = INT32_MAX;
    if (needed > size) return false;
    unsigned char* bigger = allocate_bytes(size);
    if (!bigger) return false;
    if (kept > 0) std::memcpy(bigger, file_line, size_t(kept));
    host::current().release(file_line);
    file_line = bigger;
    file_line_size = int32_t(size);
    return true;
}

// An empty record for length characters, without a message when there is no memory:
// the reader tells of it.
Line* record_for(int64_t length) {
    return length > LINE_MAX_CAPACITY ? nullptr : allocate_record(line_capacity_for(int32_t(length)), 0);
}

// Makes room for needed bytes of a line that started at file offset start, of which
// kept are gathered. Past a block's length the line moves to a record of its own,
// sized from the file's length (or, when that is not known or cannot be had, twice
// what it holds); such a record grows only when the file grew while being read.
bool make_room(int64_t needed, int32_t kept, int64_t start) {
    if (!long_line && needed <= FILE_STREAM_BUFFER_SIZE) return grow_line_buffer(needed, kept);
    if (needed > LINE_MAX_CAPACITY) return false;  // no record can hold such a line
    const int32_t held = long_line ? long_line->capacity : file_line_size;
    if (needed <= (long_line ? held : 0)) return true;
    int64_t doubled = 2 * int64_t(held);
    if (doubled < needed) doubled = needed;
    if (doubled > LINE_MAX_CAPACITY) doubled = LINE_MAX_CAPACITY;
    Line* bigger = nullptr;
    int64_t rest = file_size - start;  // as long as the line can be, unless the file grew
    if (rest > LINE_MAX_CAPACITY) rest = LINE_MAX_CAPACITY;
    if (!long_line && rest >= needed) bigger = record_for(rest);
    if (!bigger) bigger = record_for(doubled);
    if (!bigger) return false;
    if (kept > 0) std::memcpy(bigger->text(), long_line ? long_line->text() : file_line, size_t(kept));
    free_long_line();
    free_line_buffer();
    long_line = bigger;
    return true;
}

unsigned char* gathered_text() { return long_line ? long_line->text() : file_line; }

void drop_open_file() {
    if (current_file < 0) return;
    if (stream_mode == StreamMode::WRITING) host::current().abandon_save(current_file);
    else host::current().close(current_file);
    current_file = -1;
    stream_mode = StreamMode::CLOSED;
}

void start_stream(host::FileHandle file, StreamMode mode) {
    current_file = file;
    stream_mode = mode;
    stream_failed = false;
    stream_drained = false;
    stream_next = stream_end = 0;
}

void flush_stream() {
    // Between blocks of a long write; a save under way is never ended here.
    host::safe_point();
    if (stream_end > 0 && !stream_failed &&
        !host::current().write(current_file, reinterpret_cast<const char*>(stream), size_t(stream_end))) {
        stream_failed = true;
        write_error = host::current().last_file_error();
    }
    stream_end = 0;
}

void show_write_error() { message_write("Write I/O error: %s", host::file_error_text(write_error)); }

void put_bytes(const unsigned char* text, int32_t length) {
    while (length > 0 && !stream_failed) {
        if (stream_end == FILE_STREAM_BUFFER_SIZE) flush_stream();
        int32_t room = FILE_STREAM_BUFFER_SIZE - stream_end;
        int32_t chunk = length < room ? length : room;
        std::memcpy(stream + stream_end, text, size_t(chunk));
        // The copy is enciphered, never the text in memory.
        if (file_cipher_on) cipher_bytes(stream + stream_end, chunk);
        stream_end += chunk;
        text += chunk;
        length -= chunk;
    }
}

// Fills the block buffer; false when no byte came (the end, or an error).
bool refill_stream() {
    if (stream_drained || stream_failed) return false;
    // Between blocks every line read so far is linked, and the one being gathered is
    // not yet: a long read may end the session here.
    host::safe_point();
    long n = host::current().read(current_file, reinterpret_cast<char*>(stream), size_t(FILE_STREAM_BUFFER_SIZE));
    if (n < 0) {
        stream_failed = true;
        return false;
    }
    if (n == 0) {
        stream_drained = true;
        return false;
    }
    stream_next = 0;
    stream_end = int32_t(n);
    bytes_taken += n;
    return true;
}

int deliver(unsigned char* text, int32_t length, bool line_end, const unsigned char*& out, int32_t& out_length) {
    bool crlf = line_end && length > 0 && text[length - 1] == '\r';
    if (crlf) --length;
    if (line_end && line_ends_read == 0) {
        line_ends_read = 1;
        first_end_crlf = crlf;
    }
    if (file_cipher_on) cipher_bytes(text, length);
    out = text;
    out_length = length;
    return FILE_OK;
}

}  // namespace

int file_open_read(const char* file_name) {
    drop_open_file();
    host::FileHandle file = host::current().open_read(file_name);
    if (file < 0) {
        host::FileError error = host::current().last_file_error();
        if (error == host::FileError::NOT_FOUND) return FILE_NOT_FOUND;
        message_write("Cannot read file: %s", host::file_error_text(error));
        return FILE_ERROR;
    }
    start_stream(file, StreamMode::READING);
    file_at_eof = false;
    line_ends_read = 0;
    first_end_crlf = false;
    host::FileIdentity identity;
    file_size = host::current().file_identity(file_name, identity) && identity.reached ? identity.size : -1;
    bytes_taken = 0;
    return FILE_OK;
}

bool file_read_crlf() { return first_end_crlf; }

int file_open_write(const char* file_name, bool crlf) {
    drop_open_file();
    free_stream();
    stream = allocate_bytes(FILE_STREAM_BUFFER_SIZE);
    if (!stream) stream = spare_write_block;
    host::FileHandle file = host::current().open_save(file_name);
    if (file < 0) {
        free_stream();
        message_write("Cannot open file for writing: %s", host::file_error_text(host::current().last_file_error()));
        return FILE_ERROR;
    }
    start_stream(file, StreamMode::WRITING);
    write_crlf = crlf;
    write_error = host::FileError::NONE;
    return FILE_OK;
}

int file_close() {
    free_line_buffer();
    free_long_line();
    int status = FILE_OK;
    if (current_file >= 0) {
        if (stream_mode == StreamMode::WRITING) {
            bool failed_before = stream_failed;
            flush_stream();
            if (stream_failed) {
                // The new contents never replace the old file.
                host::current().abandon_save(current_file);
                if (!failed_before) show_write_error();
                status = FILE_ERROR;
            } else if (!host::current().commit_save(current_file)) {
                // An in-place save writes its bytes only now, so a full disk shows here.
                write_error = host::current().last_file_error();
                if (write_error.damaged)
                    message_write("File damaged: the old text could not be put back: %s",
                                  host::file_error_text(write_error));
                else if (write_error == host::FileError::NO_SPACE || write_error == host::FileError::QUOTA ||
                         write_error == host::FileError::TOO_LARGE)
                    show_write_error();
                else
                    message_write("Error closing file: %s", host::file_error_text(write_error));
                status = FILE_ERROR;
            }
        } else if (!host::current().close(current_file)) {
            message_write("Error closing file");
            status = FILE_ERROR;
        }
    }
    current_file = -1;
    stream_mode = StreamMode::CLOSED;
    stream_failed = false;
    stream_drained = false;
    free_stream();
    // A session end that came during a save, which it had to wait for, comes now.
    host::safe_point();
    return status;
}

int file_write_line(const unsigned char* text, int32_t length) {
    if (stream_mode != StreamMode::WRITING) {
        stream_failed = true;
        if (write_error == host::FileError::NONE) write_error = host::FileError::system(EBADF);
    } else {
        put_bytes(text, length);
        static const unsigned char line_end[] = {'\r', '\n'};
        bool cipher = file_cipher_on;
        file_cipher_on = false;  // a line end never passes the cipher
        if (write_crlf) put_bytes(line_end, 2);
        else put_bytes(line_end + 1, 1);
        file_cipher_on = cipher;
    }
    if (stream_failed) {
        show_write_error();
        return FILE_ERROR;
    }
    return FILE_OK;
}

int file_read_line(const unsigned char*& text, int32_t& length) {
    if (stream_mode != StreamMode::READING) return FILE_AT_END;
    if (file_at_eof) return FILE_AT_END;
    if (file_line_size > LINE_BUFFER_START) free_line_buffer();
    free_long_line();
    if (!stream) {
        stream = allocate_bytes(FILE_STREAM_BUFFER_SIZE);
        if (!stream) return FILE_NO_MEMORY;
        stream_next = stream_end = 0;
    }
    int32_t gathered = 0;
    int64_t start = bytes_taken - (stream_end - stream_next);  // the line's file offset
    for (;;) {
        if (stream_next == stream_end && !refill_stream()) break;
        unsigned char* from = stream + stream_next;
        int32_t available = stream_end - stream_next;
        auto* line_end = static_cast<unsigned char*>(std::memchr(from, '\n', size_t(available)));
        int32_t span = line_end ? int32_t(line_end - from) : available;
        if (line_end && gathered == 0) {
            stream_next += span + 1;
            return deliver(from, span, true, text, length);
        }
        if (!make_room(int64_t(gathered) + span, gathered, start)) return FILE_NO_MEMORY;
        std::memcpy(gathered_text() + gathered, from, size_t(span));
        gathered += span;
        stream_next += span;
        if (line_end) {
            ++stream_next;
            delivered_long = long_line != nullptr;
            return deliver(gathered_text(), gathered, true, text, length);
        }
    }
    if (stream_failed) {
        message_write("File read error");
        return FILE_ERROR;
    }
    if (gathered == 0) return FILE_AT_END;
    file_at_eof = true;
    delivered_long = long_line != nullptr;
    return deliver(gathered_text(), gathered, false, text, length);
}

Line* file_take_line(int32_t length) {
    if (!delivered_long || !long_line) return nullptr;
    // A record much larger than its line (a long line early in a long file) would
    // keep its unused room for the line's life; that line is copied instead.
    const int32_t fitting = line_capacity_for(length);
    if (long_line->capacity - fitting > fitting / 8) return nullptr;
    Line* line = long_line;
    line->length = length;
    long_line = nullptr;
    delivered_long = false;
    return line;
}

void reset_file_io() {
    drop_open_file();
    free_line_buffer();
    free_long_line();
    file_size = -1;
    bytes_taken = 0;
    free_stream();
    stream_failed = false;
    stream_drained = false;
    file_at_eof = false;
    write_crlf = false;
    line_ends_read = 0;
    first_end_crlf = false;
    write_error = host::FileError::NONE;
}
