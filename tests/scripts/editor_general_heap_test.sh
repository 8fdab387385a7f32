#!/usr/bin/env bash
# The editor takes its memory from the host's heap only, which says when it is
# exhausted; operator new would throw instead and end the program. So no part of the
# editor's library may call it, but for the two that write to standard error once the
# session is over: the emergency save's note and the text it is shown as.
# Usage: editor_general_heap_test.sh path/to/libquelm_editor.a
set -u
library=${1:?usage: $0 path/to/libquelm_editor.a}
allowed=" emergency_save.cpp.o host.cpp.o "
if ! command -v nm >/dev/null 2>&1; then
    echo "nm (binutils) is needed to read the library" >&2
    exit 1
fi
symbols=$(nm -A "$library") || { echo "nm cannot read $library" >&2; exit 1; }
# Every form of operator new and new[] (_Znw..., _Zna...), taken from elsewhere.
users=$(printf '%s\n' "$symbols" | awk '$(NF-1) == "U" && $NF ~ /^_Zn[wa]/ { split($1, p, ":"); print p[2] }' | sort -u)
status=0
for object in $users; do
    case $allowed in
        *" $object "*) ;;
        *) echo "FAIL $object calls operator new"; status=1 ;;
    esac
done
[ -n "$(printf '%s\n' "$symbols" | grep -F 'line_store.cpp.o:')" ] || { echo "FAIL the library holds no line store"; status=1; }
[ "$status" -eq 0 ] && echo "PASS no part of the editor calls operator new"
exit "$status"
