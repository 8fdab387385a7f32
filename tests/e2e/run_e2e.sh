#!/usr/bin/env bash
# End-to-end tests: the real program in a terminal, driven through tmux. Every file in
# cases/ is one case, a list of steps (see cases/README).
# Usage: run_e2e.sh QUELM [PATTERN]   (PATTERN: run only the cases whose names match)
# QUELM_BUILD_DIR names the build that QUELM comes from (its directory when unset), for
# the cases that install it.
set -u

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
    echo "usage: $0 path/to/quelm [pattern]" >&2
    echo "0 passed, 1 failed"
    exit 1
fi
QUELM=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD_DIR=${QUELM_BUILD_DIR:-$(dirname "$QUELM")}
PATTERN=${2:-*}
if ! command -v tmux >/dev/null 2>&1; then
    echo "tmux is needed for the end-to-end tests" >&2
    echo "0 passed, 1 failed"
    exit 1
fi

WORK=$(mktemp -d "${TMPDIR:-/tmp}/quelm-e2e.XXXXXX")
SOCKET="quelm-e2e-$$-$RANDOM"
export TMUX_TMPDIR="$WORK"
unset TMUX
DEFAULT_STEP_SECONDS=5
STEP_SECONDS=$DEFAULT_STEP_SECONDS  # how long a step waits for the screen to show what it expects
PROMPT='quelm-e2e$ '

t() { timeout 10 tmux -L "$SOCKET" -f /dev/null "$@" </dev/null; }

cleanup() {
    t kill-server >/dev/null 2>&1
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The pane's screen, one line per row, trailing blanks removed.
screen() { t capture-pane -p -t e2e | sed 's/[[:space:]]*$//'; }
screen_rows=25

# A row counted from the top (0) or, when negative, from the bottom (-1 the last).
row_text() {
    local n=$1
    if [ "$n" -lt 0 ]; then n=$((screen_rows + n)); fi
    screen | sed -n "$((n + 1))p"
}

# Runs a check until it holds or the step's time is up.
eventually() {
    local deadline=$((SECONDS + STEP_SECONDS))
    while :; do
        if "$@"; then return 0; fi
        if [ $SECONDS -ge $deadline ]; then return 1; fi
        sleep 0.05
    done
}

row_is() { [ "$(row_text "$1")" = "$2" ]; }
row_starts() { case $(row_text "$1") in "$2"*) return 0 ;; esac; return 1; }
cursor_is() { [ "$(t display-message -p -t e2e '#{cursor_y} #{cursor_x}')" = "$1 $2" ]; }
screen_has() { screen | grep -qF -- "$1"; }
screen_has_line() { screen | grep -qxF -- "$1"; }
pane_pid() { t display-message -p -t e2e '#{pane_pid}'; }
# The editor is the shell's one child while it runs.
editor_pid() {
    local shell
    shell=$(pane_pid) || return
    local children="/proc/$shell/task/$shell/children"
    if [ -r "$children" ]; then
        set -- $(cat "$children")
        echo "${1:-}"
    else
        pgrep -P "$shell" 2>/dev/null | head -1
    fi
}
editor_gone() { [ -z "$(editor_pid)" ]; }

failure=""
step=0
fail() { failure="line $step: $1"; }

run_case() {
    local case_file=$1
    local dir="$WORK/$(basename "$case_file" .case)"
    mkdir -p "$dir"
    STEP_SECONDS=$DEFAULT_STEP_SECONDS
    local size=80x25 args="" started="QuelmWrite" start_in="" environment="" memory_limit="" line directive rest program=$QUELM
    while IFS= read -r line; do
        directive=${line%% *}
        rest=${line#* }
        [ "$rest" = "$line" ] && rest=""
        case $directive in
            size) size=$rest ;;
            args) args=$rest ;;
            started-when) started=$rest ;;
            start-in) start_in=$rest ;;
            env) environment="$environment $rest" ;;
            given-file)
                # given-file NAME TEXT: a file in the case's directory before the start;
                # "\n" in TEXT is a line end.
                mkdir -p "$(dirname "$dir/${rest%% *}")"
                printf '%b' "${rest#* }" >"$dir/${rest%% *}" ;;
            installed)
                # The program is the build as `cmake --install` puts it into a prefix
                # inside the case's directory, one with a space in its name as users'
                # directories often have.
                local prefix="$dir/my prefix"
                cmake --install "$BUILD_DIR" --prefix "$prefix" >"$WORK/install.log" 2>&1 || {
                    fail "cmake --install failed: $(tail -3 "$WORK/install.log")"; return; }
                program=$prefix/bin/quelm
                [ -x "$program" ] || { fail "no bin/quelm installed in the prefix"; return; }
                cmp -s "$HERE/../../quelm.hlp" "$prefix/share/quelm/quelm.hlp" ||
                    { fail "share/quelm/quelm.hlp in the prefix is not the help file"; return; } ;;
            given-mode)
                # given-mode NAME OCTAL: a given file's permission bits.
                chmod "${rest#* }" "$dir/${rest%% *}" ;;
            given-link)
                # given-link NAME TARGET: a symbolic link in the case's directory.
                ln -s "${rest#* }" "$dir/${rest%% *}" ;;
            step-seconds) STEP_SECONDS=$rest ;;
            given-lines)
                # given-lines NAME N: a file of N lines, "line 1" to "line N".
                seq -f 'line %.0f' "${rest#* }" >"$dir/${rest%% *}" ;;
            given-hard-link)
                # given-hard-link NAME FILE: another name (a hard link) for a file given above.
                ln "$dir/${rest#* }" "$dir/${rest%% *}" ;;
            given-dir) mkdir -p "$dir/$rest" ;;
            memory-limit)
                # The program runs under `ulimit -v KB`, built without the sanitizers,
                # whose shadow memory no such limit admits (QUELM_PLAIN names it).
                memory_limit=$rest
                program=${QUELM_PLAIN:-$QUELM}
                [ -x "$program" ] || { fail "no plain build to run under a memory limit"; return; } ;;
        esac
    done <"$case_file"
    screen_rows=${size#*x}
    mkdir -p "$dir/$start_in"

    t kill-session -t e2e >/dev/null 2>&1
    t new-session -d -s e2e -x "${size%x*}" -y "$screen_rows" -c "$dir/$start_in" \
        "env HOME='$dir' LANG=C.UTF-8 PS1='$PROMPT' bash --norc --noprofile -i" || {
        fail "tmux could not start a session"; return; }
    eventually screen_has "${PROMPT% }" || { fail "no shell prompt"; return; }
    # The program's path goes to the shell as one word, spaces and all.
    local quoted_program
    printf -v quoted_program '%q' "$program"
    local command="${environment:+env$environment }$quoted_program $args"
    # In a subshell that becomes the editor, so that the shell itself is not limited.
    [ -n "$memory_limit" ] && command="(ulimit -v $memory_limit && exec $command)"
    t send-keys -t e2e -l "$command; echo QUELM-EXIT=\$?" &&
        t send-keys -t e2e Enter
    eventually screen_has "$started" || { fail "the editor did not show its screen"; return; }

    local n text number=0
    while IFS= read -r line; do
        number=$((number + 1))
        step=$number
        directive=${line%% *}
        rest=${line#* }
        [ "$rest" = "$line" ] && rest=""
        case $directive in
            ''|'#'*|size|args|started-when|start-in|env|given-file|given-mode|given-link|given-hard-link|given-lines|given-dir|memory-limit|installed|for|step-seconds) ;;
            type) t send-keys -t e2e -l -- "$rest" ;;
            keys) (set -f; t send-keys -t e2e $rest) ;;
            row)
                n=${rest%% *}
                text=${rest#* }
                [ "$text" = "$rest" ] && text=""
                eventually row_is "$n" "$text" ||
                    { fail "row $n is \"$(row_text "$n")\", expected \"$text\""; return; } ;;
            row-starts)
                n=${rest%% *}
                text=${rest#* }
                eventually row_starts "$n" "$text" ||
                    { fail "row $n is \"$(row_text "$n")\", expected to start \"$text\""; return; } ;;
            cursor)
                eventually cursor_is $rest ||
                    { fail "cursor at $(t display-message -p -t e2e '#{cursor_y} #{cursor_x}'), expected $rest"; return; } ;;
            resize)
                # The terminal changes size, as a window manager or a split would.
                t resize-window -t e2e -x "${rest%x*}" -y "${rest#*x}" ||
                    { fail "tmux could not resize the window"; return; }
                screen_rows=${rest#*x} ;;
            text)
                eventually screen_has "$rest" || { fail "the screen does not show \"$rest\""; return; } ;;
            no-text)
                # Nowhere on the screen, once the screen has settled.
                sleep 0.3
                ! screen_has "$rest" || { fail "the screen shows \"$rest\""; return; } ;;
            foreign-output)
                # Another program writes on the editor's terminal.
                printf '%b' "$rest" >"$(t display-message -p -t e2e '#{pane_tty}')" ;;
            signal)
                local pid
                pid=$(editor_pid)
                [ -n "$pid" ] || { fail "no editor process to signal"; return; }
                kill -s "$rest" "$pid" ;;
            exit-status)
                eventually screen_has_line "QUELM-EXIT=$rest" ||
                    { fail "the editor did not end with status $rest"; return; }
                eventually editor_gone || { fail "the editor is still running"; return; } ;;
            exit-status-of)
                # The status of a program ended by the signal SIG: 128 and its number.
                local status=$((128 + $(kill -l "$rest")))
                eventually screen_has_line "QUELM-EXIT=$status" ||
                    { fail "the editor did not end with status $status"; return; }
                eventually editor_gone || { fail "the editor is still running"; return; } ;;
            ended)
                eventually screen_has "QUELM-EXIT=" || { fail "the editor did not end"; return; }
                eventually editor_gone || { fail "the editor is still running"; return; } ;;
            no-file)
                # no-file PATTERN: no file in the case's directory matches the pattern.
                local found
                found=$(cd "$dir" && for f in $rest; do [ -e "$f" ] && echo "$f"; done)
                [ -z "$found" ] || { fail "files left: $found"; return; } ;;
            shell-usable)
                # Echo and line editing are back: the typed command shows, and Return
                # runs it.
                t send-keys -t e2e -l 'echo ok-$((40+2))' && t send-keys -t e2e Enter
                eventually screen_has 'echo ok-$((40+2))' || { fail "the shell does not echo"; return; }
                eventually screen_has_line "ok-42" || { fail "the shell does not run commands"; return; } ;;
            file)
                # file NAME TEXT: the file's contents, "\n" in TEXT a line end.
                local name=${rest%% *} expected
                expected=$(printf '%b' "${rest#* }")
                [ "$(cat "$dir/$name" 2>/dev/null)" = "$expected" ] ||
                    { fail "file $name holds \"$(cat "$dir/$name" 2>/dev/null)\""; return; } ;;
            file-starts)
                # file-starts NAME TEXT: the file's first bytes, "\n" in TEXT a line end.
                local name=${rest%% *} expected
                expected=$(printf '%b' "${rest#* }")
                [ "$(head -c "${#expected}" "$dir/$name" 2>/dev/null)" = "$expected" ] ||
                    { fail "file $name starts \"$(head -c 40 "$dir/$name" 2>/dev/null)\""; return; } ;;
            mode)
                # mode NAME OCTAL: the file's permission bits.
                local name=${rest%% *} bits
                bits=$(stat -c %a "$dir/$name" 2>/dev/null)
                [ "$bits" = "${rest#* }" ] || { fail "file $name has mode \"$bits\""; return; } ;;
            listing)
                # listing DIR NAMES: the directory holds these names and no others
                # (sorted, hidden ones too; none when NAMES is empty).
                local name=${rest%% *} expected listed
                expected=${rest#"$name"}
                expected=${expected# }
                listed=$(cd "$dir/$name" 2>/dev/null && LC_ALL=C ls -A | tr '\n' ' ' | sed 's/ $//') ||
                    { fail "no directory $name"; return; }
                [ "$listed" = "$expected" ] || { fail "directory $name holds \"$listed\""; return; } ;;
            wait) sleep "$rest" ;;
            shows)
                eventually screen_has "$rest" || { fail "the screen does not show \"$rest\""; return; } ;;
            *) fail "unknown step \"$directive\""; return ;;
        esac
    done <"$case_file"
}

# The cases a case file stands for: itself, or with a line "for NAME VALUE..." one for
# each value, "{NAME}" replaced by the value in every line (named CASE[VALUE]).
expand_case() {
    local case_file=$1 name=$2 line variable value
    line=$(grep -m1 '^for ' "$case_file") || { echo "$name $case_file"; return; }
    set -- ${line#for }
    variable=$1
    shift
    mkdir -p "$WORK/expanded"
    for value in "$@"; do
        sed "s/{$variable}/$value/g" "$case_file" >"$WORK/expanded/$name[$value].case"
        echo "$name[$value] $WORK/expanded/$name[$value].case"
    done
}

passed=0
failed=0
for listed in "$HERE"/cases/*.case; do
    listed_name=$(basename "$listed" .case)
    # shellcheck disable=SC2254
    case $listed_name in $PATTERN) ;; *) continue ;; esac
    while read -r name case_file; do
        failure=""
        step=0
        run_case "$case_file"
        if [ -z "$failure" ]; then
            passed=$((passed + 1))
            echo "PASS $name"
        else
            failed=$((failed + 1))
            echo "FAIL $name: $failure"
            echo "---- screen ----"
            screen 2>/dev/null | sed 's/^/| /'
            echo "----------------"
        fi
        pid=$(editor_pid 2>/dev/null)
        [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
        t kill-session -t e2e >/dev/null 2>&1
    done < <(expand_case "$listed" "$listed_name")
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
