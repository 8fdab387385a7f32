#include "host/host.h"

#include <cstdlib>

namespace host {

namespace {
Host* installed = nullptr;
}

Host& current() {
    if (!installed) std::abort();  // a host must be installed before the editor runs
    return *installed;
}

void install(Host* host) { installed = host; }

}  // namespace host
