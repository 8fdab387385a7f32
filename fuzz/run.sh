#!/usr/bin/env bash
# Runs one fuzz target by hand: fuzz/run.sh NAME SECONDS [LIBFUZZER-OPTION...].
# Builds the libFuzzer programs (clang) in build-fuzz/, fuzzes with the target's
# dictionary, starting from its checked-in corpus; new inputs gather in
# build-fuzz/work/NAME, and a crash or a time-out is written there as crash-*,
# timeout-* or leak-*. Copy a finding into fuzz/corpus/NAME once it is mended.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
name=${1:?usage: fuzz/run.sh NAME SECONDS}
seconds=${2:?usage: fuzz/run.sh NAME SECONDS}
shift 2
# Several targets may be started at once: one configures and builds at a time.
mkdir -p build-fuzz
(
    flock 9
    cmake -S . -B build-fuzz -DQUELM_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Fuzz >/dev/null
    cmake --build build-fuzz -j8 --target "quelm_fuzz_$name" >/dev/null
) 9>build-fuzz/.build-lock
work=$root/build-fuzz/work/$name
mkdir -p "$work/corpus"
dict=()
[ -f "fuzz/dict/$name.dict" ] && dict=(-dict="$root/fuzz/dict/$name.dict")
# The whole editor under the fuzzers' coverage and sanitizers runs inputs that a
# release build takes half a second for (long lines searched again and again) in
# over ten seconds: its limit is wider, so that only what truly hangs stops it.
limit=10
[ "$name" = editor ] && limit=30
exec "$root/build-fuzz/fuzz/quelm_fuzz_$name" "${dict[@]}" -max_total_time="$seconds" \
    -rss_limit_mb=2048 -timeout="$limit" -max_len=4096 -artifact_prefix="$work/" -print_final_stats=1 \
    "$@" "$work/corpus" "$root/fuzz/corpus/$name"
