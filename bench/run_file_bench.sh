#!/usr/bin/env bash
# Times opening and saving a large file (100 MB unless a size in MB is given) with an
# optimised build. Usage: bench/run_file_bench.sh [MEGABYTES [DIRECTORY]]
# The directory should be on the disk you care about; /tmp may be memory.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BENCH_BUILD_DIR:-build-bench}
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quelm_editor quelm_real_host >/dev/null
g++ -std=c++20 -O2 -Isrc bench/file_bench.cpp src/host/fake/fake_host.cpp \
    "$BUILD/libquelm_editor.a" "$BUILD/libquelm_real_host.a" -lncursesw -o "$BUILD/file_bench"
"$BUILD/file_bench" "$@"
