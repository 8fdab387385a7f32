/*
 * Turns point and mark of the current window into an ordered start and a character count, and
 * builds kill, copy and case change on that pair. get_region finds the order and fill_region
 * checks the size; the commands then delete that many characters or walk them one by one. A status
 * other than TRUE from get_region is handed back before text, point or kill buffer is touched.
 */
#include "edit/regions.h"

#include "core/buffer.h"
#include "core/command_loop.h"
#include "core/modes.h"
#include "core/status.h"
#include "core/window.h"
#include "screen/message_line.h"

namespace {

bool in_view_mode() { return current_buffer->modes & MODE_VIEW; }

// The size is summed in 64 bits: a region of a very large buffer may not fit the
// 32-bit count, and that must be refused rather than wrap.
int fill_region(Region* region, Line* start_line, int32_t start_offset, int64_t size) {
    if (size > INT32_MAX) {
        message_write("Region too large");
        return FALSE;
    }
    region->start_line = start_line;
    region->start_offset = start_offset;
    region->size = int32_t(size);
    return TRUE;
}

// Shifts each letter by its distance from the start of its alphabet: with from 'A' and to 'a', 'C'
// becomes 67 - 65 + 97 = 99, 'c'. Other characters and line ends stay. The change is noted even
// when no letter differs.
int change_region_case(unsigned char from, unsigned char to) {
    if (in_view_mode()) return refuse_in_view_mode();
    Region region;
    int status = get_region(&region);
    if (status != TRUE) return status;
    note_buffer_change(UPDATE_ALL);
    return walk_region(region, [&](Line* line, int32_t offset, bool line_end) {
        if (!line_end) {
            unsigned char c = line->char_at(offset);
            if (c >= from && c <= from + 25) line->text()[offset] = static_cast<unsigned char>(c - from + to);
        }
        return TRUE;
    });
}

}  // namespace

int get_region(Region* region) {
    Window* w = current_window;
    Line* mark = w->mark_line;
    if (!mark) {
        message_write("No mark set in this window");
        return FALSE;
    }
    Line* point = w->point_line;
    // No line end lies between them, so the offsets alone give the size; equal offsets make an
    // empty region, which is still TRUE.
    if (mark == point) {
        if (w->point_offset < w->mark_offset)
            return fill_region(region, point, w->point_offset, w->mark_offset - w->point_offset);
        return fill_region(region, point, w->mark_offset, w->point_offset - w->mark_offset);
    }
    // Neither line numbers nor the order of point and mark are known: scan outwards
    // from point both ways at once, so the work follows the distance between them.
    Line* header = w->buffer->header;
    Line* forward = point;
    // The 1 is the line end. From offset 2 of a 5-character line to offset 3 of the next: 5 - 2 +
    // 1 = 4, and 3 more make 7.
    int64_t forward_size = int64_t(point->length) - w->point_offset + 1;
    Line* backward = point;
    int64_t backward_size = w->point_offset;
    for (;;) {
        // The header closes the ring of lines, so both scans have run out here. A mark on the
        // header itself is still found, by the forward scan's test as it arrives there.
        if (forward == header && backward->prev == header) {
            message_write("Bug: lost mark");
            return FALSE;
        }
        if (forward != header) {
            forward = forward->next;
            if (forward == mark) return fill_region(region, point, w->point_offset, forward_size + w->mark_offset);
            forward_size += int64_t(forward->length) + 1;
        }
        if (backward->prev != header) {
            backward = backward->prev;
            // Counts from the start of the line reached up to point, which is why the mark's
            // offset is taken off again.
            backward_size += int64_t(backward->length) + 1;
            if (backward == mark) return fill_region(region, backward, w->mark_offset, backward_size - w->mark_offset);
        }
    }
}

int kill_current_region(bool start_new_kill) {
    if (in_view_mode()) return refuse_in_view_mode();
    Region region;
    int status = get_region(&region);
    if (status != TRUE) return status;
    if (start_new_kill) start_kill();
    // The deletion runs forward, so point must first move to the region's start when the mark came
    // earlier.
    current_window->point_line = region.start_line;
    current_window->point_offset = region.start_offset;
    return delete_chars(region.size, TRUE);
}

int kill_region(int, int) { return kill_current_region(true); }

int copy_region(int, int) {
    Region region;
    int status = get_region(&region);
    if (status != TRUE) return status;
    start_kill();
    status = walk_region(region, [](Line* line, int32_t offset, bool line_end) {
        return append_to_kill_buffer(line_end ? '\n' : line->char_at(offset));
    });
    if (status != TRUE) return status;
    message_write("[region copied]");
    return TRUE;
}

int case_region_lower(int, int) { return change_region_case('A', 'a'); }

int case_region_upper(int, int) { return change_region_case('a', 'A'); }
