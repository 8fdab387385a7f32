// Finding, creating, showing, emptying and removing buffers; the buffer commands.
#pragma once

#include <cstdint>

#include "core/buffer.h"

Buffer* find_buffer(const char* name, int create, uint8_t flags);
