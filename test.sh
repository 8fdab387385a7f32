#!/usr/bin/env bash
# Builds the editor and its tests with the address and undefined-behaviour sanitizers
# and runs every test, the end-to-end ones in tmux included.
set -euo pipefail
cd "$(dirname "$0")"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)"
