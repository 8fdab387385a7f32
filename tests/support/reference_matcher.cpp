/*
 * Tries a full match at one position after another until one succeeds or the scan limit is
 * reached. The matcher loops over the elements and calls itself only for what follows a closure,
 * longest run first. A failed match can leave its position moved, so callers pass a copy; length
 * grows only on success.
 */
#include "support/reference_matcher.h"

bool reference_match(const PatternElement* e, int direction, ScanPosition& position, int32_t& length) {
    const int back = direction == DIRECTION_FORWARD ? DIRECTION_REVERSE : DIRECTION_FORWARD;
    int32_t matched = 0;
    if (e->kind == ELEMENT_LINE_START) {
        if (position.offset != 0) return false;
        ++e;
    }
    if (e->kind == ELEMENT_LINE_END) {
        if (position.offset != position.line->length) return false;
        ++e;
    }
    for (; e->kind != ELEMENT_END; ++e) {
        int c = step_char(position, direction);
        if (e->kind & ELEMENT_CLOSURE) {
            int32_t count = 0;
            while (c != '\n' && element_matches(c, *e)) {
                c = step_char(position, direction);
                ++count;
            }
            for (;;) {
                // The first step back undoes the character that ended the run, each later one
                // gives up a repeat. For a*ab on "aab" the rest fails with count 2 and matches
                // "ab" with count 1, so length grows by 0 + 1 + 2 = 3.
                step_char(position, back);
                ScanPosition trial = position;
                int32_t rest = 0;
                if (reference_match(e + 1, direction, trial, rest)) {
                    position = trial;
                    length += matched + count + rest;
                    return true;
                }
                if (count == 0) return false;
                --count;
            }
        }
        if (e->kind == ELEMENT_LINE_START) {  // last of a reversed array
            if (position.offset != position.line->length) return false;
            step_char(position, DIRECTION_FORWARD);
            continue;
        }
        // The step just taken must have crossed a line break to reach offset 0; it is undone, so
        // the break stays out of the match.
        if (e->kind == ELEMENT_LINE_END) {  // last of a forward array
            if (position.offset != 0) return false;
            step_char(position, DIRECTION_REVERSE);
            continue;
        }
        if (!element_matches(c, *e)) return false;
        ++matched;
    }
    length += matched;
    return true;
}

bool reference_scan(const PatternElement* elements, int direction, ScanPosition scan,
                    ScanPosition& point, int32_t& length) {
    while (!at_scan_limit(scan, direction)) {
        ScanPosition end = scan;
        length = 0;
        if (reference_match(elements, direction, end, length)) {
            // A reverse match starts at its later end in the text, so point goes to scan.
            point = direction == DIRECTION_FORWARD ? end : scan;
            return true;
        }
        step_char(scan, direction);
    }
    return false;
}
