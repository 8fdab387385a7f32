// Paragraph commands: fill to the fill column, kill, and count the words of the region.
#pragma once

int fill_paragraph(int f, int n);
int kill_paragraph(int f, int n);
int count_words(int f, int n);
