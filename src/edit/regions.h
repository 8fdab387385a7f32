// The region, the text between point and mark of the current window, and the commands
// that kill, copy and change the case of it.
#pragma once

#include <cstdint>

#include "core/line.h"
#include "core/status.h"

struct Region {
    Line* start_line;  // the earlier of point and mark
    int32_t start_offset;
    int32_t size;  // characters; each line end inside counts one
};

// Fills region from the current window's point and mark: TRUE, or FALSE (with a
// message) without a mark, when the mark is lost, or when the region is too large for
// its 32-bit count.
int get_region(Region* region);

// Visits every character of the region in order; a line end is visited with line_end
// set. The visitor returns a status; anything but TRUE ends the walk with it.
template <typename Visit>
int walk_region(const Region& region, Visit visit) {
    Line* line = region.start_line;
    int32_t offset = region.start_offset;
    for (int32_t left = region.size; left > 0; --left) {
        bool line_end = offset == line->length;
        int status = visit(line, offset, line_end);
        if (status != TRUE) return status;
        if (line_end) {
            line = line->next;
            offset = 0;
        } else {
            ++offset;
        }
    }
    return TRUE;
}

// The body of kill-region: the region's text goes to the kill buffer. A command that
// kills several regions as one kill passes start_new_kill = false after the first, so
// the kill buffer is not emptied between them.
int kill_current_region(bool start_new_kill);

int kill_region(int f, int n);
int copy_region(int f, int n);
int case_region_lower(int f, int n);
int case_region_upper(int f, int n);
