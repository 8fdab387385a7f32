#!/usr/bin/env bash
# Builds the editor in Release form and times the scans over a 100 MB buffer.
# Usage: bench/run_search_bench.sh [build directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-search/release}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target quelm_editor quelm_real_host -j8 >/dev/null
# The fake host stands in for the machine, as in the tests.
c++ -std=c++20 -O2 -I"$root/src" "$root/bench/search_bench.cpp" "$root"/src/host/fake/*.cpp \
    "$build/libquelm_editor.a" "$build/libquelm_real_host.a" $(pkg-config --libs ncursesw 2>/dev/null || echo -lncursesw) \
    -o "$build/search_bench"
"$build/search_bench"
