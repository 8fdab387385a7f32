// Buffers and the buffer list.
#pragma once

#include <cstdint>

#include "core/line.h"
#include "host/host.h"

inline constexpr int FILE_NAME_SIZE = 4096;  // the host's path limit
inline constexpr int BUFFER_NAME_SIZE = 16;
inline constexpr int STRING_SIZE = 128;

inline constexpr uint8_t BUFFER_INVISIBLE = 0x01;
inline constexpr uint8_t BUFFER_CHANGED = 0x02;
// Text was put in while restricted mode was on: run as a script, it runs restricted.
inline constexpr uint8_t BUFFER_RESTRICTED = 0x04;

// The buffer's file as the buffer last read or wrote it, so that a save can tell
// whether another program has changed it since, and in which form it is written. A
// buffer named at start-up and not read yet holds the identity its name had then.
inline constexpr uint8_t DISK_UNKNOWN = 0;  // no file name yet, or no identity could be taken
// There was no file when it was read, or its name was given without a read: any file
// there now is one the buffer has not seen.
inline constexpr uint8_t DISK_ABSENT = 1;
inline constexpr uint8_t DISK_PRESENT = 2;
struct DiskFile {
    uint8_t state = DISK_UNKNOWN;
    bool crlf = false;  // its first line ended in CR LF: every line is written so
    host::FileIdentity identity;
};

struct Buffer {
    Buffer* next;
    Line* point_line;  // point and mark, kept while no window shows the buffer
    int32_t point_offset;
    Line* mark_line;  // null = no mark
    int32_t mark_offset;
    Line* header;
    uint8_t active;  // 0 = a file named at start-up, read when first shown
    uint8_t window_count;
    uint8_t flags;
    uint16_t modes;
    char file_name[FILE_NAME_SIZE];
    char name[BUFFER_NAME_SIZE];
    char encryption_key[STRING_SIZE];
    DiskFile disk;
};

extern Buffer* buffer_list_head;
extern Buffer* current_buffer;
extern Buffer* list_buffer;  // "[List]", invisible, never removed while it holds the list
