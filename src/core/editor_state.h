// The text state shared by every subsystem: command flags, goal and fill columns,
// global modes and colours, restricted mode.
#pragma once

#include <cstdint>

extern uint16_t this_command_flags;
extern uint16_t last_command_flags;
extern int32_t goal_column;
extern int16_t fill_column;
extern uint16_t global_modes;
extern uint8_t global_fg_color;
extern uint8_t global_bg_color;
extern bool restricted;

// Restricted mode for as long as the scope lasts when on, then as it was. What a
// restricted start-up file left behind (its buffers, its bindings) runs inside one.
class RestrictedScope {
public:
    explicit RestrictedScope(bool on) : saved_(restricted) {
        if (on) restricted = true;
    }
    ~RestrictedScope() { restricted = saved_; }
    RestrictedScope(const RestrictedScope&) = delete;
    RestrictedScope& operator=(const RestrictedScope&) = delete;

private:
    bool saved_;
};

// Autosave: characters typed into an ASAVE buffer between saves, and those left.
extern int16_t autosave_interval;
extern int16_t autosave_countdown;

// Puts every subsystem's state back to its initial values, freeing what the editor
// holds. Every test starts from here.
void reset_editor();
