#!/usr/bin/env bash
# Builds the editor and its tests with the address and undefined-behaviour sanitizers
# in build-test/ (build/ stays the editor that run.sh built) and runs every test, the
# end-to-end ones in tmux included. What they need and is missing is installed first.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/need_packages.sh
need_packages cmake make g++ libncurses-dev libgtest-dev tmux procps

cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DBUILD_TESTING=ON >/dev/null
cmake --build build-test -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"

# The tests run with a temporary directory of this run's own, so that nothing they
# leave can stay behind; what they do leave there is a failure.
run_tmp=$(mktemp -d "${TMPDIR:-/tmp}/quelm-test-run.XXXXXX")
trap 'rm -rf "$run_tmp"' EXIT
status=0
(cd build-test && TMPDIR=$run_tmp ctest --output-on-failure -j"${CTEST_PARALLEL_LEVEL:-$(nproc)}") || status=$?
if [ -n "$(ls -A "$run_tmp")" ]; then
    echo "The tests left these in the temporary directory:" >&2
    find "$run_tmp" -mindepth 1 -maxdepth 1 -printf '  %f\n' >&2
    [ "$status" -ne 0 ] || status=1
fi
exit "$status"
