// The line store: text lines, the primitives that change text at point, and the kill
// buffer.
#pragma once

#include <cstdint>
#include <cstddef>

// One text line. Lines of a buffer form a circular doubly linked list through the
// buffer's empty header line. The text follows the record in the same allocation.
struct Line {
    Line* next;
    Line* prev;
    int32_t capacity;  // multiple of 8, at least 8; never changes
    int32_t length;    // characters in use
    unsigned char* text() { return reinterpret_cast<unsigned char*>(this + 1); }
    const unsigned char* text() const { return reinterpret_cast<const unsigned char*>(this + 1); }
    unsigned char char_at(int32_t offset) const { return text()[offset]; }
};

// The largest capacity a line may have: the largest multiple of 16 a signed 32-bit
// value holds. The tests that fill a record of that size are built with a smaller
// one, so that they take megabytes rather than gigabytes.
#ifdef QUELM_LINE_MAX_CAPACITY
inline constexpr int32_t LINE_MAX_CAPACITY = QUELM_LINE_MAX_CAPACITY;
static_assert(LINE_MAX_CAPACITY % 16 == 0 && LINE_MAX_CAPACITY >= (1 << 20));
#else
inline constexpr int32_t LINE_MAX_CAPACITY = INT32_MAX & ~15;
#endif

// The capacity of a line of length 0..LINE_MAX_CAPACITY. Steps of 8 keep a record of
// up to 8 characters at 32 bytes, for files of millions of very short lines.
constexpr int32_t line_capacity_for(int32_t length) {
    return length <= 0 ? 8 : (length > LINE_MAX_CAPACITY - 7 ? LINE_MAX_CAPACITY : (length + 7) & ~7);
}

// Where text changed since the redisplay last took the record: nowhere (line null), in
// one line from an offset on (moved meanwhile from the record `replaced` to a larger
// one, when that is not null), or anywhere at all. Only the primitives below that
// change one line at point are recorded exactly; every other change, and every
// note_buffer_change from outside, counts as anywhere.
struct TextChanges {
    bool anywhere;
    Line* line;
    Line* replaced;
    int32_t from;
};
// Hands the record over and starts a new, empty one.
TextChanges take_text_changes();

Line* allocate_line(int32_t length);
// A record of capacity characters (as line_capacity_for gives) holding length of
// them, unlinked; null, without a message, when there is no memory.
Line* allocate_record(int32_t capacity, int32_t length);
// Gives back a record that is linked nowhere (or whose list is going as a whole).
void release_record(Line* line);
void free_line(Line* line);
void note_buffer_change(uint8_t flag);
int insert_chars(int32_t count, int character);
int insert_newline();
int delete_chars(int32_t count, int kill);
// Inserts length characters of text at point as insert_chars and insert_newline would
// one at a time, but each run without a line end in one insertion, so a long run costs
// one move of the line's tail. inserted counts what got in.
int insert_text(const char* text, int32_t length, int32_t& inserted);
int join_with_next_line();
// The first 127 characters of point's line (fewer when size is smaller), NUL-ended.
void copy_current_line_text(char* text, size_t size);
int replace_current_line(const char* text);

// Kill buffer.
inline constexpr int KILL_CHUNK_SIZE = 250;
struct KillChunk {
    KillChunk* next;
    unsigned char data[KILL_CHUNK_SIZE];
};
extern KillChunk* kill_head;
extern KillChunk* kill_tail;
extern int16_t kill_tail_used;
// Some of the kill text was put there in restricted mode: a buffer it is yanked into
// holds restricted text.
extern bool kill_restricted;

void clear_kill_buffer();
int append_to_kill_buffer(int character);
// Applies the kill append rule before a killing command kills.
void start_kill();

int insert_space(int f, int n);
int yank(int f, int n);

void reset_line_store();
