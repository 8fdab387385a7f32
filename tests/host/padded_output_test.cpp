#include "host/real/padded_output.h"

#include <gtest/gtest.h>

#include <string>

#if __has_include(<ncursesw/term.h>)
#include <ncursesw/term.h>
#else
#include <term.h>
#endif

namespace {

using host::padded_output;

std::string capability_of(const char* name) {
    char* value = tigetstr(const_cast<char*>(name));
    if (!value || value == reinterpret_cast<char*>(-1)) return "";
    return value;
}

// The strings that leave the screen, as the terminal descriptions give them and as
// they are sent: no delay mark is ever sent as text, and the rest of each string is
// sent as it stands.
TEST(PaddedOutputTest, DelayMarksNeverReachTheTerminal) {
    bool saw_a_delay = false;
    for (const char* term : {"xterm-256color", "screen-256color", "linux", "vt100"}) {
        int error = 0;
        ASSERT_EQ(setupterm(const_cast<char*>(term), 1, &error), 0) << term;
        for (const char* name : {"sgr0", "op", "el", "cnorm", "rmcup", "smcup", "clear"}) {
            std::string raw = capability_of(name);
            std::string sent = padded_output(raw);
            EXPECT_EQ(sent.find("$<"), std::string::npos) << term << " " << name;
            std::string without_delay = raw;
            size_t at = without_delay.find("$<");
            if (at != std::string::npos) {
                saw_a_delay = true;
                without_delay.erase(at, without_delay.find('>', at) + 1 - at);
            }
            // Pad bytes, where the terminal needs any, are NULs at the end.
            std::string text = sent.substr(0, sent.find_last_not_of('\0') + 1);
            EXPECT_EQ(text, without_delay) << term << " " << name;
        }
        del_curterm(cur_term);
    }
    EXPECT_TRUE(saw_a_delay);  // vt100 asks for delays, so the check above means something
    EXPECT_EQ(padded_output(""), "");
}

}  // namespace
