#!/usr/bin/env bash
# The editor's build is configured on a machine where GoogleTest cannot be found: with
# the tests off it has the editor and no tests; with them on it stops and says what
# is missing. Prints "N passed, N failed".
set -u
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quelm-configure.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
passed=0
failed=0
check() {  # name, then the condition
    local name=$1
    shift
    if "$@"; then passed=$((passed + 1)); echo "PASS $name"; else failed=$((failed + 1)); echo "FAIL $name"; fi
}

configure() {  # build directory, BUILD_TESTING value
    cmake -S "$SOURCE" -B "$WORK/$1" -DBUILD_TESTING="$2" -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON >"$WORK/$1.log" 2>&1
}

configure off OFF
check "tests off: configured" [ $? -eq 0 ]
targets=$(cmake --build "$WORK/off" --target help 2>/dev/null)
check "tests off: the editor is a target" grep -qw quelm <<<"$targets"
check "tests off: the tests are not" bash -c '! grep -qw quelm_tests <<<"$1"' - "$targets"
check "tests off: the help file is beside the program" cmp -s "$SOURCE/quelm.hlp" "$WORK/off/quelm.hlp"

configure on ON
check "tests on: refused" [ $? -ne 0 ]
check "tests on: names the package" grep -q "libgtest-dev" "$WORK/on.log"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
