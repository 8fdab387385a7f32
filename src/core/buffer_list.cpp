#include "core/buffer_list.h"

#include <cstring>

#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/heap.h"
#include "core/line.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window_layout.h"
#include "files/file_commands.h"
#include "keys/prompts.h"
#include "screen/message_line.h"

namespace {

// Byte order of names, unsigned; a prefix compares smaller.
int compare_names(const char* a, const char* b) {
    return std::strcmp(a, b);  // strcmp compares as unsigned char
}

// Names are cut to BUFFER_NAME_SIZE - 1 characters, the same way wherever one is taken.
void copy_name(char* destination, const char* name) {
    copy_bounded_string(destination, name, BUFFER_NAME_SIZE - 1);
}

// The window lets go of its buffer; the last one to go leaves point and mark with it.
void leave_buffer(Window* w) {
    Buffer* b = w->buffer;
    if (--b->window_count == 0) {
        b->point_line = w->point_line;
        b->point_offset = w->point_offset;
        b->mark_line = w->mark_line;
        b->mark_offset = w->mark_offset;
    }
}

void put_mode_letters(char* at, uint16_t modes) {
    for (int i = 0; i < MODE_COUNT; ++i) at[i] = (modes & (1u << i)) ? mode_letters[i] : '.';
}

// The buffer whose emptying switch_to_buffer watches for, and whether it was emptied:
// a read that got as far as emptying the buffer went on to open the file.
Buffer* watched_buffer = nullptr;
bool watched_buffer_cleared = false;

// Before the first buffer, counted from the head, whose name compares greater.
void link_in_name_order(Buffer* b) {
    if (!buffer_list_head || compare_names(buffer_list_head->name, b->name) > 0) {
        b->next = buffer_list_head;
        buffer_list_head = b;
    } else {
        Buffer* at = buffer_list_head;
        while (at->next && compare_names(at->next->name, b->name) <= 0) at = at->next;
        b->next = at->next;
        at->next = b;
    }
}

void unlink_buffer(Buffer* b) {
    if (buffer_list_head == b) {
        buffer_list_head = b->next;
    } else {
        Buffer* before = buffer_list_head;
        while (before->next != b) before = before->next;
        before->next = b->next;
    }
}

constexpr const char* LIST_NAME = "[List]";

// The list is rebuilt only where nothing else is kept: no file was read into it and
// nobody changed its text.
bool holds_only_the_list(const Buffer* b) { return b->file_name[0] == '\0' && !(b->flags & BUFFER_CHANGED); }

// The buffer that held the list stays with its text, as a buffer of the user's under a
// name of its own (its file's, as find-file would name it, else "[List]" made unique),
// and the list goes to a new buffer.
int move_list_to_new_buffer() {
    Buffer* held = list_buffer;
    char kept[BUFFER_NAME_SIZE];
    std::strcpy(kept, held->name);
    if (std::strcmp(held->name, LIST_NAME) == 0) {
        char name[BUFFER_NAME_SIZE] = "";
        if (held->file_name[0]) buffer_name_from_file(name, held->file_name);
        if (name[0] == '\0') copy_name(name, LIST_NAME);
        make_buffer_name_unique(name);
        std::strcpy(held->name, name);
    }
    char list_name[BUFFER_NAME_SIZE];
    copy_name(list_name, LIST_NAME);
    make_buffer_name_unique(list_name);
    Buffer* fresh = find_buffer(list_name, TRUE, BUFFER_INVISIBLE);
    if (!fresh) {
        std::strcpy(held->name, kept);
        message_write("Cannot create buffer");
        return FALSE;
    }
    // Renamed by the editor, not the user: it goes where its new name belongs.
    unlink_buffer(held);
    link_in_name_order(held);
    held->flags &= uint8_t(~BUFFER_INVISIBLE);
    mark_if_restricted(held);
    for_each_window([&](Window* w) {
        if (w->buffer == held) w->update_flags |= UPDATE_MODE_LINE;
    });
    list_buffer = fresh;
    return TRUE;
}

int64_t buffer_size(const Buffer* b) {
    int64_t size = 0;
    for (const Line* l = b->header->next; l != b->header; l = l->next) size += l->length + 1;
    return size;
}

}  // namespace

void mark_if_restricted(Buffer* b) {
    if (restricted) b->flags |= BUFFER_RESTRICTED;
}

Buffer* find_buffer(const char* name, int create, uint8_t flags) {
    char key[BUFFER_NAME_SIZE];
    copy_name(key, name);
    for (Buffer* b = buffer_list_head; b; b = b->next)
        if (std::strcmp(b->name, key) == 0) return b;
    if (!create || key[0] == '\0') return nullptr;  // a buffer without a name could never be named again
    Buffer* b = heap_new<Buffer>();
    if (!b) return nullptr;
    Line* header = allocate_line(0);
    if (!header) {
        heap_delete(b);
        return nullptr;
    }
    std::strcpy(b->name, key);
    link_in_name_order(b);
    header->next = header->prev = header;
    b->active = 1;
    b->point_line = header;
    b->point_offset = 0;
    b->mark_line = nullptr;
    b->mark_offset = 0;
    b->flags = flags;
    mark_if_restricted(b);
    b->modes = global_modes;
    b->window_count = 0;
    b->header = header;
    b->file_name[0] = '\0';
    b->encryption_key[0] = '\0';
    b->disk = DiskFile{};
    return b;
}

int switch_to_buffer(Buffer* b) {
    Window* w = current_window;
    leave_buffer(w);
    current_buffer = b;
    // The window shows the buffer before any file is read into it, so that the read
    // hook and the read itself find point and mark inside the buffer being read.
    w->buffer = b;
    w->top_line = b->header;
    w->update_flags |= UPDATE_REFRAME | UPDATE_ALL | UPDATE_MODE_LINE;
    if (b->window_count++ == 0) {
        w->point_line = b->point_line;
        w->point_offset = b->point_offset;
        w->mark_line = b->mark_line;
        w->mark_offset = b->mark_offset;
    } else {
        for (Window* other = window_list_head; other; other = other->next) {
            if (other == w || other->buffer != b) continue;
            w->point_line = other->point_line;
            w->point_offset = other->point_offset;
            w->mark_line = other->mark_line;
            w->mark_offset = other->mark_offset;
            break;
        }
    }
    if (b->active != 1) {
        Buffer* outer_watched = watched_buffer;
        bool outer_cleared = watched_buffer_cleared;
        watched_buffer = b;
        watched_buffer_cleared = false;
        read_into_buffer(b->file_name);
        bool reached_file = watched_buffer_cleared;
        watched_buffer = outer_watched;
        watched_buffer_cleared = outer_cleared;
        if (reached_file) {
            b->point_line = b->header->next;
            b->point_offset = 0;
        } else {
            // The read stopped before the file was opened (a declined cipher key, say):
            // the empty buffer is no longer that file's, or a save would empty it.
            b->file_name[0] = '\0';
        }
        b->active = 1;
    }
    return TRUE;
}

int clear_buffer(Buffer* b) {
    if ((b->flags & BUFFER_CHANGED) && !(b->flags & BUFFER_INVISIBLE)) {
        int answer = ask_yes_no("Discard changes");
        if (answer != TRUE) return answer;
    }
    if (b == watched_buffer) watched_buffer_cleared = true;
    // Emptied, it holds no restricted text, unless the emptying is restricted itself:
    // what fills it then (a script file read, stored lines) comes from the same hand.
    b->flags &= uint8_t(~(BUFFER_CHANGED | BUFFER_RESTRICTED));
    mark_if_restricted(b);
    Line* header = b->header;
    while (header->next != header) free_line(header->next);
    b->point_line = header;
    b->point_offset = 0;
    b->mark_line = nullptr;
    b->mark_offset = 0;
    return TRUE;
}

int discard_buffer(Buffer* b) {
    // "[List]" is held by list_buffer for good; a read into it may have made it
    // visible, and a script file of that name runs in it.
    if (b == list_buffer) return FALSE;
    if (b->window_count != 0) {
        message_write("Buffer is being displayed");
        return FALSE;
    }
    int status = clear_buffer(b);
    if (status != TRUE) return status;
    release_record(b->header);
    unlink_buffer(b);
    heap_delete(b);
    return TRUE;
}

int any_buffer_changed() {
    for (const Buffer* b = buffer_list_head; b; b = b->next)
        if ((b->flags & BUFFER_CHANGED) && !(b->flags & BUFFER_INVISIBLE)) return TRUE;
    return FALSE;
}

void format_right_aligned_number(char* destination, int width, int64_t value) {
    char digits[24];
    int count = 0;
    uint64_t v = value < 0 ? 0 : uint64_t(value);
    do {
        digits[count++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    int field = count > width ? count : width;
    int blanks = field - count;
    for (int i = 0; i < blanks; ++i) destination[i] = ' ';
    for (int i = 0; i < count; ++i) destination[blanks + i] = digits[count - 1 - i];
    destination[field] = '\0';
}

int append_list_line(const char* text) {
    int32_t length = int32_t(std::strlen(text));
    Line* line = allocate_line(length);
    if (!line) return FALSE;
    std::memcpy(line->text(), text, size_t(length));
    Line* header = list_buffer->header;
    line->next = header;
    line->prev = header->prev;
    header->prev->next = line;
    header->prev = line;
    if (list_buffer->point_line == header) list_buffer->point_line = line;
    return TRUE;
}

int build_buffer_list(int include_invisible) {
    if (!holds_only_the_list(list_buffer)) {
        int status = move_list_to_new_buffer();
        if (status != TRUE) return status;
    }
    // A read that found nothing to read may have made it visible.
    list_buffer->flags |= BUFFER_INVISIBLE;
    int status = clear_buffer(list_buffer);
    if (status != TRUE) return status;
    if (!append_list_line("AC MODES        Size Buffer        File")) return FALSE;
    if (!append_list_line("-- -----        ---- ------        ----")) return FALSE;

    char text[64 + BUFFER_NAME_SIZE + FILE_NAME_SIZE];
    std::memcpy(text, "   ", 3);
    put_mode_letters(text + 3, global_modes);
    std::strcpy(text + 3 + MODE_COUNT, "         Global Modes");
    if (!append_list_line(text)) return FALSE;

    for (const Buffer* b = buffer_list_head; b; b = b->next) {
        if ((b->flags & BUFFER_INVISIBLE) && !include_invisible) continue;
        text[0] = b->active == 1 ? '@' : ' ';
        text[1] = (b->flags & BUFFER_CHANGED) ? '*' : ' ';
        text[2] = ' ';
        put_mode_letters(text + 3, b->modes);
        text[12] = ' ';
        // A size of more than 7 digits widens its field and moves the rest along.
        format_right_aligned_number(text + 13, 7, buffer_size(b));
        int at = int(std::strlen(text));
        text[at++] = ' ';
        int name_column = at;
        for (const char* c = b->name; *c; ++c) text[at++] = *c;
        if (b->file_name[0]) {
            while (at < name_column + 11) text[at++] = ' ';
            for (const char* c = b->file_name; *c; ++c) text[at++] = *c;
        }
        text[at] = '\0';
        if (!append_list_line(text)) return FALSE;
    }
    return TRUE;
}

Window* pick_popup_window() {
    if (!window_list_head->next && split_current_window(FALSE, 0) != TRUE) return nullptr;
    for (Window* w = window_list_head; w; w = w->next)
        if (w != current_window) return w;
    return nullptr;
}

int select_buffer(int, int) {
    char reply[BUFFER_NAME_SIZE];
    int status = reply_line("Use buffer: ", reply, BUFFER_NAME_SIZE);
    if (status != TRUE) return status;
    if (reply[0] == '\0') return FALSE;  // an empty token of a command line
    Buffer* b = find_buffer(reply, TRUE, 0);
    if (!b) return FALSE;
    return switch_to_buffer(b);
}

int next_buffer(int f, int n) {
    if (!f) n = 1;
    if (n < 1) return FALSE;
    Buffer* start = current_buffer;
    while (n--) {
        Buffer* b = start->next;
        while (!b || (b->flags & BUFFER_INVISIBLE)) {
            b = b ? b->next : buffer_list_head;
            if (b == start) return FALSE;
        }
        start = b;
    }
    return switch_to_buffer(start);
}

int delete_buffer(int, int) {
    char reply[BUFFER_NAME_SIZE];
    int status = reply_line("Kill buffer: ", reply, BUFFER_NAME_SIZE);
    if (status != TRUE) return status;
    Buffer* b = find_buffer(reply, FALSE, 0);
    if (!b || (b->flags & BUFFER_INVISIBLE) || b == list_buffer) return TRUE;
    return discard_buffer(b);
}

int name_buffer(int, int) {
    char reply[BUFFER_NAME_SIZE];
    for (;;) {
        // An empty answer, also an exhausted command line, ends the asking.
        if (reply_line("Change buffer name to: ", reply, BUFFER_NAME_SIZE) != TRUE || reply[0] == '\0')
            return FALSE;
        Buffer* other = find_buffer(reply, FALSE, 0);
        if (!other || other == current_buffer) break;
    }
    copy_name(current_buffer->name, reply);
    mark_if_restricted(current_buffer);
    current_window->update_flags |= UPDATE_MODE_LINE;
    erase_message_line();
    return TRUE;
}

int unmark_buffer(int, int) {
    // Restricted text is never hidden from the user as saved.
    if (restricted) return refuse_when_restricted();
    current_buffer->flags &= uint8_t(~BUFFER_CHANGED);
    current_window->update_flags |= UPDATE_MODE_LINE;
    return TRUE;
}

int list_buffers(int f, int) {
    int status = build_buffer_list(f);
    if (status != TRUE) return status;
    if (list_buffer->window_count == 0) {
        Window* w = pick_popup_window();
        if (!w) return FALSE;
        leave_buffer(w);
        w->buffer = list_buffer;
        ++list_buffer->window_count;
    }
    Line* first = list_buffer->header->next;
    for_each_window([&](Window* w) {
        if (w->buffer != list_buffer) return;
        w->top_line = w->point_line = first;
        w->point_offset = 0;
        w->mark_line = nullptr;
        w->mark_offset = 0;
        w->update_flags |= UPDATE_MODE_LINE | UPDATE_ALL;
    });
    return TRUE;
}
