// The least editor on the fake host, for the tests and the fuzz targets alike.
#pragma once

#include <string>

#include "host/fake/fake_host.h"

// A fake host (the tests' own unless another is given) installed and cleared, every
// module reset, the screen opened on the fake PC, "main" and "[List]", one window.
void start_test_editor(host::FakeHost& pc = host::fake());
// Replaces the current buffer's text by whole lines built from text ('\n' separated;
// a trailing '\n' is not an extra line) and puts the point of its windows at the start.
void set_buffer_text(const std::string& text);
