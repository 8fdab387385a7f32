// The two commands that change the screen's geometry, and the same change of height
// when it is the terminal that changed.
#pragma once

struct Buffer;

int change_screen_size(int f, int n);
int change_screen_width(int f, int n);

// The windows a smaller terminal closed, and the buffers they showed, each once.
struct ClosedWindows {
    static constexpr int MAX_WINDOWS = 50;  // no screen holds more
    int count = 0;
    const Buffer* buffers[MAX_WINDOWS] = {};
    int buffer_count = 0;
    void add(const Buffer* b);
};

// The screen takes the terminal's n rows as change-screen-size would, except that the
// current window never closes: when it would keep no text row, it becomes the top
// window with as many of its rows as fit, and the windows above it give way.
int fit_screen_to_terminal(int n, ClosedWindows& closed);
