#!/usr/bin/env bash
# Builds the editor, and only the editor, then starts it on the files given:
#   ./run.sh [OPTIONS] [FILE...]
# What the build needs and is missing is installed first.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/scripts/need_packages.sh"
need_packages cmake make g++ libncurses-dev

cmake -S "$here" -B "$here/build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build" --target quelm -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
# Not a cd: the file names are the user's, relative to where they stand.
exec "$here/build/quelm" "$@"
