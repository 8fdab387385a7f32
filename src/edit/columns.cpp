/*
 * Adds up widths from the line start, since a TAB's width depends on its column.
 */
#include "edit/columns.h"

#include "core/window.h"

int32_t current_column() {
    const Line* line = current_window->point_line;
    int32_t column = 0;
    for (int32_t i = 0; i < current_window->point_offset; ++i) column = advance_column(column, line->char_at(i));
    return column;
}
