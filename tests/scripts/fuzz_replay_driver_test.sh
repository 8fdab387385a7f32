#!/usr/bin/env bash
# The replay driver fails the run for an input that breaks an invariant, trips the
# address sanitizer, never ends or dies, passes the others, and leaves nothing in
# the temporary directory either way. $1: the driver linked with the probe.
set -uo pipefail
probe=${1:?usage: fuzz_replay_driver_test.sh PROBE}
work=$(mktemp -d "${TMPDIR:-/tmp}/quelm-driver-test.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/inputs" "$work/tmp"
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

# name, first byte, status wanted, text wanted in the output
cases=(
  "passes p 0 1 inputs replayed, 0 failed"
  "invariant i 1 FAIL"
  "overflow o 1 FAIL"
  "endless h 1 ran over 1 s"
  "leaves-a-file l 1 FAIL"
)
for row in "${cases[@]}"; do
    read -r name byte want text <<<"$row"
    printf '%s' "$byte" >"$work/inputs/$name"
    start=$SECONDS
    out=$(TMPDIR=$work/tmp "$probe" --timeout=1 "$work/inputs/$name" 2>&1)
    status=$?
    [ "$status" -eq "$want" ] || fail "$name: status $status, wanted $want"
    grep -qF -- "$text" <<<"$out" || fail "$name: no \"$text\" in: $out"
    [ $((SECONDS - start)) -lt 20 ] || fail "$name: took $((SECONDS - start)) s"
    [ -z "$(ls -A "$work/tmp")" ] || fail "$name: left $(ls -A "$work/tmp")"
done

# A directory of inputs: one bad input among good ones fails the whole run.
rm -f "$work/inputs/endless"
TMPDIR=$work/tmp "$probe" --timeout=5 "$work/inputs" >"$work/out" 2>&1
status=$?
[ "$status" -eq 1 ] || fail "directory: status $status, wanted 1"
grep -qF "4 inputs replayed, 3 failed" "$work/out" || fail "directory: $(cat "$work/out")"
[ -z "$(ls -A "$work/tmp")" ] || fail "directory: left $(ls -A "$work/tmp")"

[ "$failures" -eq 0 ] && echo "replay driver: all cases as wanted"
exit $((failures > 0))
