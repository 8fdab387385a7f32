#include <cstring>

#include "core/buffer.h"
#include "core/buffer_list.h"
#include "core/command_loop.h"
#include "core/editor_state.h"
#include "core/line.h"
#include "core/line_slabs.h"
#include "core/modes.h"
#include "core/motion.h"
#include "core/status.h"
#include "core/window.h"
#include "edit/char_commands.h"
#include "host/host.h"
#include "screen/message_line.h"

KillChunk* kill_head = nullptr;
KillChunk* kill_tail = nullptr;
int16_t kill_tail_used = KILL_CHUNK_SIZE;
bool kill_restricted = false;

namespace {

TextChanges text_changes{true, nullptr, nullptr, 0};

void changed_anywhere() { text_changes = TextChanges{true, nullptr, nullptr, 0}; }

// The text of line changed from offset from on; it was held by replaced until now
// when that is not null.
void changed_at(Line* line, int32_t from, Line* replaced = nullptr) {
    TextChanges& t = text_changes;
    if (t.anywhere) return;
    if (!t.line) {
        t = TextChanges{false, line, replaced, from};
        return;
    }
    if (t.line != (replaced ? replaced : line)) {
        changed_anywhere();
        return;
    }
    t.line = line;
    if (from < t.from) t.from = from;
}

// The window flags of a change; the change itself is recorded by the caller.
void flag_buffer_change(uint8_t flag) {
    mark_if_restricted(current_buffer);
    if (current_buffer->window_count != 1) flag = UPDATE_ALL;
    if (!(current_buffer->flags & BUFFER_CHANGED)) {
        current_buffer->flags |= BUFFER_CHANGED;
        flag |= UPDATE_MODE_LINE;
    }
    for_each_window([&](Window* w) {
        if (w->buffer == current_buffer) w->update_flags |= flag;
    });
}

bool in_view_mode() { return current_buffer->modes & MODE_VIEW; }

// Links line into the list in place of old.
void link_in_place_of(Line* line, Line* old) {
    // old keeps its own links and is not released here; the caller still has to move the windows
    // off it first.
    line->next = old->next;
    line->prev = old->prev;
    old->prev->next = line;
    old->next->prev = line;
}

}  // namespace

Line* allocate_record(int32_t capacity, int32_t length) {
    Line* line = nullptr;
    if (capacity <= SLAB_MAX_CAPACITY) {
        bool refused = false;
        line = take_slab_record(capacity, refused);
        if (!line && refused) return nullptr;
        // Without a slab the line takes a block of the heap, which a heap too full
        // for a slab may still have.
        if (!line) capacity += HEAP_RECORD_EXTRA;
    }
    if (!line) line = static_cast<Line*>(host::current().allocate(sizeof(Line) + size_t(capacity)));
    if (!line) return nullptr;
    line->next = line->prev = nullptr;
    line->capacity = capacity;
    line->length = length;
    return line;
}

void release_record(Line* line) {
    if (from_slab(line)) give_back_slab_record(line);
    else host::current().release(line);
}

Line* allocate_line(int32_t length) {
    // A length past the largest capacity cannot be held at all.
    Line* line = length <= LINE_MAX_CAPACITY ? allocate_record(line_capacity_for(length), length < 0 ? 0 : length)
                                             : nullptr;
    if (!line) message_write("[OUT OF MEMORY]");
    return line;
}

TextChanges take_text_changes() {
    const TextChanges taken = text_changes;
    text_changes = TextChanges{false, nullptr, nullptr, 0};
    return taken;
}

void free_line(Line* line) {
    changed_anywhere();
    Line* next = line->next;
    for_each_window([&](Window* w) {
        if (w->top_line == line) w->top_line = next;
        if (w->point_line == line) {
            w->point_line = next;
            w->point_offset = 0;
        }
        if (w->mark_line == line) {
            w->mark_line = next;
            w->mark_offset = 0;
        }
    });
    for (Buffer* b = buffer_list_head; b; b = b->next) {
        if (b->window_count != 0) continue;
        if (b->point_line == line) {
            b->point_line = next;
            b->point_offset = 0;
        }
        if (b->mark_line == line) {
            b->mark_line = next;
            b->mark_offset = 0;
        }
    }
    line->prev->next = line->next;
    line->next->prev = line->prev;
    release_record(line);
}

namespace {

// The record for a line that outgrew its own. A long line gets an eighth more room
// than it needs, so that typing or yanking into it again and again moves it to a new
// record only now and then instead of at every sixteenth character; shorter lines
// get their exact capacity. Only when that room cannot be had is the exact capacity
// tried.
Line* allocate_growing_line(int32_t length) {
    constexpr int32_t SMALLEST_WITH_ROOM = 64 * 1024;
    if (length >= SMALLEST_WITH_ROOM && length <= LINE_MAX_CAPACITY - length / 8) {
        if (Line* line = allocate_record(line_capacity_for(length + length / 8), length)) return line;
    }
    return allocate_line(length);
}

}  // namespace

void note_buffer_change(uint8_t flag) {
    changed_anywhere();
    flag_buffer_change(flag);
}

int insert_chars(int32_t count, int character) {
    if (in_view_mode()) return refuse_in_view_mode();
    flag_buffer_change(UPDATE_LINE);
    Line* line = current_window->point_line;
    int32_t at = current_window->point_offset;
    unsigned char c = static_cast<unsigned char>(character);
    if (count > LINE_MAX_CAPACITY - (line == current_buffer->header ? 0 : line->length)) {
        message_write("[OUT OF MEMORY]");
        return FALSE;
    }
    if (line == current_buffer->header) {
        if (at != 0) {
            message_write("bug: linsert");
            return FALSE;
        }
        Line* fresh = allocate_line(count);
        if (!fresh) return FALSE;
        changed_anywhere();
        std::memset(fresh->text(), c, size_t(count));
        Line* header = current_buffer->header;
        fresh->next = header;
        fresh->prev = header->prev;
        header->prev->next = fresh;
        header->prev = fresh;
        current_window->point_line = fresh;
        current_window->point_offset = count;
        return TRUE;
    }
    int32_t new_length = line->length + count;
    Line* target = line;
    if (new_length > line->capacity) {
        target = allocate_growing_line(new_length);
        if (!target) return FALSE;
        std::memcpy(target->text(), line->text(), size_t(at));
        std::memcpy(target->text() + at + count, line->text() + at, size_t(line->length - at));
        link_in_place_of(target, line);
        // The windows are moved to the new line below, before the old one goes.
    } else {
        std::memmove(line->text() + at + count, line->text() + at, size_t(line->length - at));
        line->length = new_length;
    }
    std::memset(target->text() + at, c, size_t(count));
    changed_at(target, at, target != line ? line : nullptr);
    for_each_window([&](Window* w) {
        if (w->top_line == line) w->top_line = target;
        if (w->point_line == line) {
            w->point_line = target;
            if (w == current_window || w->point_offset > at) w->point_offset += count;
        }
        if (w->mark_line == line) {
            w->mark_line = target;
            if (w->mark_offset > at) w->mark_offset += count;
        }
    });
    if (target != line) {
        // Buffers without windows keep their saved point on this line too.
        for (Buffer* b = buffer_list_head; b; b = b->next) {
            if (b->point_line == line) b->point_line = target;
            if (b->mark_line == line) b->mark_line = target;
        }
        release_record(line);
    }
    return TRUE;
}

namespace {

// A record far larger than its text (the start of a long line split again and again
// from its end, as a replacement holding line ends is made) is moved to one with room
// to spare; the copy costs the text's length, and since it
// happens only once the record is four times too large, splitting a long line
// again and again costs time in the line's length. Without memory it stays as it is.
void fit_record(Line* line) {
    constexpr int32_t SMALLEST_REFITTED = 64 * 1024;
    const int32_t wanted = line->length > LINE_MAX_CAPACITY / 2 ? LINE_MAX_CAPACITY : line_capacity_for(2 * line->length);
    if (line->capacity < SMALLEST_REFITTED || int64_t(line->capacity) <= 2 * int64_t(wanted)) return;
    Line* fitted = allocate_record(wanted, line->length);
    if (!fitted) return;
    std::memcpy(fitted->text(), line->text(), size_t(line->length));
    link_in_place_of(fitted, line);
    for_each_window([&](Window* w) {
        if (w->top_line == line) w->top_line = fitted;
        if (w->point_line == line) w->point_line = fitted;
        if (w->mark_line == line) w->mark_line = fitted;
    });
    for (Buffer* b = buffer_list_head; b; b = b->next) {
        if (b->point_line == line) b->point_line = fitted;
        if (b->mark_line == line) b->mark_line = fitted;
    }
    release_record(line);
}

}  // namespace

int insert_newline() {
    if (in_view_mode()) return refuse_in_view_mode();
    note_buffer_change(UPDATE_ALL);
    Line* line = current_window->point_line;
    int32_t at = current_window->point_offset;
    const int32_t tail = line->length - at;
    if (at > tail) {
        // The shorter part is the one copied: the end goes to a new line after this
        // one, so a split near the end of a long line costs what follows point.
        Line* fresh = allocate_line(tail);
        if (!fresh) return FALSE;
        std::memcpy(fresh->text(), line->text() + at, size_t(tail));
        line->length = at;
        fresh->prev = line;
        fresh->next = line->next;
        line->next->prev = fresh;
        line->next = fresh;
        const auto follow = [&](Line*& on, int32_t& offset) {
            if (on == line && offset >= at) {
                on = fresh;
                offset -= at;
            }
        };
        for_each_window([&](Window* w) {
            follow(w->point_line, w->point_offset);
            follow(w->mark_line, w->mark_offset);
        });
        // A buffer's own point and mark, stale while windows show it, stay with the
        // end of the line, as they do when the start is the part copied.
        for (Buffer* b = buffer_list_head; b; b = b->next) {
            if (b->point_line == line) b->point_line = fresh;
            if (b->mark_line == line) b->mark_line = fresh;
        }
        fit_record(line);
        return TRUE;
    }
    Line* fresh = allocate_line(at);
    if (!fresh) return FALSE;
    std::memcpy(fresh->text(), line->text(), size_t(at));
    std::memmove(line->text(), line->text() + at, size_t(line->length - at));
    line->length -= at;
    fresh->next = line;
    fresh->prev = line->prev;
    line->prev->next = fresh;
    line->prev = fresh;
    const auto follow = [&](Line*& on, int32_t& offset) {
        if (on != line) return;
        if (offset < at) on = fresh;
        else offset -= at;
    };
    for_each_window([&](Window* w) {
        if (w->top_line == line) w->top_line = fresh;
        follow(w->point_line, w->point_offset);
        follow(w->mark_line, w->mark_offset);
    });
    // The tail stays in its record, however large: a caller may hold that line across
    // the split, as the fill does, and the split leaves it at least half the text.
    return TRUE;
}

namespace {

bool point_at_a_line_start() {
    return current_window->point_offset == 0 && current_window->point_line != current_buffer->header;
}

// A line of length characters (blanks, for the caller to fill) put in before point's
// line, with every place ending where inserting the characters and a line end at point
// would put it: point stays at the start of its line, and so does every other place
// there unless the new line has text, when the places at that start (not point) go to
// the start of the new line, as a split after the text takes them; a top line there
// goes to the new line. Putting in many lines before a long one this way costs their
// length, where a split of the long line at each would cost its length every time.
Line* insert_line_before_point(int32_t length) {
    Line* line = current_window->point_line;
    Line* fresh = allocate_line(length);
    if (!fresh) return nullptr;
    note_buffer_change(UPDATE_ALL);
    fresh->next = line;
    fresh->prev = line->prev;
    line->prev->next = fresh;
    line->prev = fresh;
    for_each_window([&](Window* w) {
        if (w->top_line == line) w->top_line = fresh;
        if (length == 0) return;
        if (w != current_window && w->point_line == line && w->point_offset == 0) w->point_line = fresh;
        if (w->mark_line == line && w->mark_offset == 0) w->mark_line = fresh;
    });
    return fresh;
}

}  // namespace

int insert_text(const char* text, int32_t length, int32_t& inserted) {
    inserted = 0;
    while (inserted < length) {
        const auto* end = static_cast<const char*>(std::memchr(text + inserted, '\n', size_t(length - inserted)));
        if (end && point_at_a_line_start()) {
            if (in_view_mode()) return refuse_in_view_mode();
            const int32_t run = int32_t(end - (text + inserted));
            Line* fresh = insert_line_before_point(run);
            if (!fresh) return FALSE;
            std::memcpy(fresh->text(), text + inserted, size_t(run));
            inserted += run + 1;
            host::safe_point();  // a whole line in, in a long insertion
            continue;
        }
        if (text[inserted] == '\n') {
            if (insert_newline() != TRUE) return FALSE;
            ++inserted;
            host::safe_point();
            continue;
        }
        int32_t run = 1;
        while (inserted + run < length && text[inserted + run] != '\n') ++run;
        if (insert_chars(run, ' ') != TRUE) return FALSE;
        Window* w = current_window;
        std::memcpy(w->point_line->text() + w->point_offset - run, text + inserted, size_t(run));
        inserted += run;
    }
    return TRUE;
}

int delete_chars(int32_t n, int kill) {
    if (in_view_mode()) return refuse_in_view_mode();
    while (n != 0) {
        Line* line = current_window->point_line;
        int32_t at = current_window->point_offset;
        if (line == current_buffer->header) return FALSE;
        int32_t chunk = line->length - at;
        if (n < chunk) chunk = n;
        if (chunk == 0) {
            note_buffer_change(UPDATE_ALL);
            if (join_with_next_line() != TRUE) return FALSE;
            if (kill && append_to_kill_buffer('\n') != TRUE) return FALSE;
            --n;
            host::safe_point();  // a line end gone, in a long deletion
            continue;
        }
        flag_buffer_change(UPDATE_LINE);
        changed_at(line, at);
        if (kill) {
            for (int32_t i = 0; i < chunk; ++i)
                if (append_to_kill_buffer(line->char_at(at + i)) != TRUE) return FALSE;
        }
        std::memmove(line->text() + at, line->text() + at + chunk, size_t(line->length - at - chunk));
        line->length -= chunk;
        for_each_window([&](Window* w) {
            if (w->point_line == line && w->point_offset >= at)
                w->point_offset = w->point_offset - chunk > at ? w->point_offset - chunk : at;
            if (w->mark_line == line && w->mark_offset >= at)
                w->mark_offset = w->mark_offset - chunk > at ? w->mark_offset - chunk : at;
        });
        n -= chunk;
    }
    return TRUE;
}

int join_with_next_line() {
    if (in_view_mode()) return refuse_in_view_mode();
    changed_anywhere();
    Line* line = current_window->point_line;
    Line* next = line->next;
    if (next == current_buffer->header) {
        if (line->length == 0) free_line(line);
        return TRUE;
    }
    int32_t old_length = line->length;
    // A buffer's saved places (stale while windows show it) stay on the joined text too.
    const auto follow_saved = [&](Line* joined) {
        const auto follow = [&](Line*& on, int32_t& offset) {
            if (on == next) offset += old_length;
            if (on == next || on == line) on = joined;
        };
        for (Buffer* b = buffer_list_head; b; b = b->next) {
            follow(b->point_line, b->point_offset);
            follow(b->mark_line, b->mark_offset);
        }
    };
    if (next->length <= line->capacity - line->length) {
        std::memcpy(line->text() + old_length, next->text(), size_t(next->length));
        for_each_window([&](Window* w) {
            if (w->top_line == next) w->top_line = line;
            if (w->point_line == next) {
                w->point_line = line;
                w->point_offset += old_length;
            }
            if (w->mark_line == next) {
                w->mark_line = line;
                w->mark_offset += old_length;
            }
        });
        follow_saved(line);
        line->length += next->length;
        next->prev->next = next->next;
        next->next->prev = next->prev;
        release_record(next);
        return TRUE;
    }
    if (next->length > LINE_MAX_CAPACITY - old_length) {
        message_write("[OUT OF MEMORY]");
        return FALSE;
    }
    Line* joined = allocate_line(old_length + next->length);
    if (!joined) return FALSE;
    std::memcpy(joined->text(), line->text(), size_t(old_length));
    std::memcpy(joined->text() + old_length, next->text(), size_t(next->length));
    joined->prev = line->prev;
    joined->next = next->next;
    line->prev->next = joined;
    next->next->prev = joined;
    for_each_window([&](Window* w) {
        if (w->top_line == line || w->top_line == next) w->top_line = joined;
        if (w->point_line == line) {
            w->point_line = joined;
        } else if (w->point_line == next) {
            w->point_line = joined;
            w->point_offset += old_length;
        }
        if (w->mark_line == line) {
            w->mark_line = joined;
        } else if (w->mark_line == next) {
            w->mark_line = joined;
            w->mark_offset += old_length;
        }
    });
    follow_saved(joined);
    release_record(line);
    release_record(next);
    return TRUE;
}

void copy_current_line_text(char* text, size_t size) {
    const Line* line = current_window->point_line;
    size_t length = size_t(line->length < 127 ? line->length : 127);
    if (length > size - 1) length = size - 1;
    std::memcpy(text, line->text(), length);
    text[length] = '\0';
}

// Clears the line from its start, inserts text in its place, ends it with a new line end and steps
// back up. The result is that of the final insert_newline; the step back doesn't affect it.
int replace_current_line(const char* text) {
    current_window->point_offset = 0;
    int status = kill_to_end_of_line(TRUE, 1);
    if (status != TRUE) return status;
    for (const char* p = text; *p; ++p) {
        int result = *p == '\n' ? insert_newline() : insert_chars(1, static_cast<unsigned char>(*p));
        if (result != TRUE) return FALSE;
    }
    status = insert_newline();
    previous_line(TRUE, 1);
    return status;
}

void clear_kill_buffer() {
    kill_restricted = false;
    if (!kill_head) return;
    while (kill_head) {
        KillChunk* next = kill_head->next;
        host::current().release(kill_head);
        kill_head = next;
    }
    kill_tail = nullptr;
    kill_tail_used = KILL_CHUNK_SIZE;
}

int append_to_kill_buffer(int character) {
    if (kill_tail_used >= KILL_CHUNK_SIZE) {
        void* block = host::current().allocate(sizeof(KillChunk));
        if (!block) return FALSE;
        KillChunk* chunk = static_cast<KillChunk*>(block);
        chunk->next = nullptr;
        if (!kill_head) kill_head = chunk;
        if (kill_tail) kill_tail->next = chunk;
        kill_tail = chunk;
        kill_tail_used = 0;
    }
    kill_tail->data[kill_tail_used++] = static_cast<unsigned char>(character);
    if (restricted) kill_restricted = true;
    return TRUE;
}

void start_kill() {
    // Kill commands that follow each other directly add to one text; a kill after some other
    // command starts afresh. Setting the flag lets the next command see that this one was a kill.
    if (!(last_command_flags & KILL_FLAG)) clear_kill_buffer();
    this_command_flags |= KILL_FLAG;
}

int insert_space(int f, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return FALSE;
    if (n == 0) return TRUE;
    int status = insert_chars(n, ' ');
    if (status != TRUE) return status;
    // Stepping back over the n spaces leaves the point in front of them.
    return backward_character(f, n);
}

namespace {

// A place in the kill text.
struct KillPosition {
    const KillChunk* chunk;
    int index;
    int used() const { return chunk == kill_tail ? kill_tail_used : KILL_CHUNK_SIZE; }
    // The end is reached with no chunk at all or at the tail's fill mark. get and advance may be
    // called only before it.
    bool at_end() const { return !chunk || (chunk == kill_tail && index >= kill_tail_used); }
    unsigned char get() const { return chunk->data[index]; }
    void advance() {
        // On the tail the index runs up to kill_tail_used and stays on that chunk, which is what
        // at_end tests for.
        if (++index >= used() && chunk != kill_tail) {
            chunk = chunk->next;
            index = 0;
        }
    }
};

// Inserts the kill text once. Each run without a line end, whatever chunks it spans,
// goes in with one insertion, so yanking a long line moves the line's tail once.
int yank_once() {
    KillPosition at{kill_head, 0};
    while (!at.at_end()) {
        if (point_at_a_line_start()) {
            // A whole line of the kill goes in before point's line at once.
            int32_t run = 0;
            KillPosition end = at;
            for (; !end.at_end() && end.get() != '\n'; end.advance()) ++run;
            if (!end.at_end()) {
                if (in_view_mode()) return refuse_in_view_mode();
                Line* fresh = insert_line_before_point(run);
                if (!fresh) return FALSE;
                for (int32_t i = 0; i < run; ++i, at.advance()) fresh->text()[i] = at.get();
                at.advance();
                host::safe_point();  // a whole line in, in a long yank
                continue;
            }
        }
        if (at.get() == '\n') {
            if (insert_newline() != TRUE) return FALSE;
            at.advance();
            host::safe_point();
            continue;
        }
        int32_t run = 0;
        for (KillPosition end = at; !end.at_end() && end.get() != '\n'; end.advance()) ++run;
        if (insert_chars(run, ' ') != TRUE) return FALSE;
        unsigned char* room = current_window->point_line->text() + current_window->point_offset - run;
        for (int32_t i = 0; i < run; ++i, at.advance()) room[i] = at.get();
    }
    return TRUE;
}

// A kill text without a line end, yanked n times, is one run on one line: all the
// copies go in with one insertion, as one at a time would leave them, so the line is
// not copied again for every copy. The kill's length when that applies, else 0.
int32_t one_run_length(int n) {
    int32_t length = 0;
    for (KillPosition at{kill_head, 0}; !at.at_end(); at.advance()) {
        if (at.get() == '\n') return 0;
        ++length;
    }
    const Line* line = current_window->point_line;
    const int32_t room = LINE_MAX_CAPACITY - (line == current_buffer->header ? 0 : line->length);
    return length > 0 && n > 1 && n <= room / length ? length : 0;
}

}  // namespace

int yank(int, int n) {
    if (in_view_mode()) return refuse_in_view_mode();
    if (n < 0) return FALSE;
    if (!kill_head || n == 0) return TRUE;
    if (kill_restricted) current_buffer->flags |= BUFFER_RESTRICTED;
    if (const int32_t length = one_run_length(n)) {
        if (insert_chars(n * length, ' ') != TRUE) return FALSE;
        unsigned char* room = current_window->point_line->text() + current_window->point_offset - n * length;
        for (int copy = 0; copy < n; ++copy)
            for (KillPosition at{kill_head, 0}; !at.at_end(); at.advance()) *room++ = at.get();
        return TRUE;
    }
    while (n-- > 0) {
        if (yank_once() != TRUE) return FALSE;
        host::safe_point();
    }
    return TRUE;
}

void reset_line_store() {
    changed_anywhere();
    reset_line_slabs();
    clear_kill_buffer();
    kill_head = kill_tail = nullptr;
    kill_tail_used = KILL_CHUNK_SIZE;
}
