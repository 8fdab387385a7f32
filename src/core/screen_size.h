// The two commands that change the screen's geometry.
#pragma once

int change_screen_size(int f, int n);
int change_screen_width(int f, int n);
