// Tabs and indentation: the TAB key with its soft tab size, and the commands that
// convert, trim and repeat the blanks of whole lines.
#pragma once

#include <cstdint>

// 0: the TAB key inserts TAB characters; n > 0: spaces up to the next multiple of n.
// Also the outdent step of a CMODE closing brace.
extern int16_t soft_tab_size;

int handle_tab(int f, int n);
int detab_line(int f, int n);
int entab_line(int f, int n);
int trim_line(int f, int n);
int newline_and_indent(int f, int n);

void reset_tabs();
