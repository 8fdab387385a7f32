#!/usr/bin/env bash
# need_packages on a machine made up of shims: who the user is, whether sudo is there
# and works, and what apt-get does are each case's; tmux and procps are what is
# missing (the tools it looks for are shims too, made by the fake apt-get).
# Prints "N passed, N failed".
set -u
HERE=$(cd "$(dirname "$0")" && pwd)
SCRIPT=$HERE/../../scripts/need_packages.sh
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quelm-need-packages.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# A machine: bin/ holds the only commands on PATH.
make_machine() {
    local uid=$1 sudo=$2 apt=$3
    rm -rf "$WORK/bin" "$WORK/log"
    mkdir "$WORK/bin"
    : >"$WORK/log"
    for tool in env grep cat; do ln -s "$(command -v "$tool")" "$WORK/bin/$tool"; done
    printf '#!/bin/bash\n[ "$1" = -u ] && echo %s\n' "$uid" >"$WORK/bin/id"
    # apt-get: logs its call; "works" puts the tools of what it installs on PATH,
    # "fails" fails, "installs-nothing" succeeds without them.
    cat >"$WORK/bin/apt-get" <<SHIM
#!/bin/bash
echo "apt-get \$*" >>"$WORK/log"
[ "$apt" = fails ] && [ "\$1" = install ] && exit 100
if [ "$apt" = works ] && [ "\$1" = install ]; then
    for p in "\$@"; do
        case \$p in
            tmux) printf '#!/bin/sh\n' >"$WORK/bin/tmux" ;;
            procps) printf '#!/bin/sh\n' >"$WORK/bin/pgrep"; printf '#!/bin/sh\n' >"$WORK/bin/ps" ;;
        esac
        chmod +x "$WORK/bin/"* 2>/dev/null
    done
fi
exit 0
SHIM
    # sudo: "none" is no sudo at all, "asks" wants a password it cannot have.
    case $sudo in
        works) printf '#!/bin/bash\necho "sudo $*" >>"%s"\n[ "$1" = -n ] && shift\n"$@"\n' "$WORK/log" >"$WORK/bin/sudo" ;;
        asks) printf '#!/bin/bash\necho "sudo $*" >>"%s"\nexit 1\n' "$WORK/log" >"$WORK/bin/sudo" ;;
    esac
    chmod +x "$WORK/bin/"*
}

# Runs need_packages tmux procps; gives status, then its messages, then the calls.
run_need() {
    PATH=$WORK/bin /bin/bash -c '. "$1"; need_packages tmux procps' need "$SCRIPT" </dev/null >"$WORK/out" 2>&1
    echo "status $?"
}

passed=0
failed=0
expect() {  # name, condition text, condition
    local name=$1 what=$2
    shift 2
    if "$@"; then return 0; fi
    echo "FAIL $name: $what"
    echo "  output: $(cat "$WORK/out")"
    echo "  calls: $(tr '\n' '|' <"$WORK/log")"
    ok=false
}
has_output() { grep -qF -- "$1" "$WORK/out"; }
has_call() { grep -qxF -- "$1" "$WORK/log"; }
no_calls() { [ ! -s "$WORK/log" ]; }

# case: name uid sudo apt-get expected-status
while read -r name uid sudo apt status; do
    [ -z "$name" ] && continue
    ok=true
    make_machine "$uid" "$sudo" "$apt"
    if [ "$name" = all-present ]; then
        printf '#!/bin/sh\n' | tee "$WORK/bin/tmux" "$WORK/bin/pgrep" >"$WORK/bin/ps"
        chmod +x "$WORK/bin/"*
    fi
    result=$(run_need)
    expect "$name" "$result, expected status $status" [ "$result" = "status $status" ]
    case $name in
        root-installs)
            expect "$name" "apt-get update first" has_call "apt-get update -qq"
            expect "$name" "both installed at once" has_call "apt-get install -y -qq tmux procps"
            expect "$name" "says what it installs" has_output "Installing the missing packages: tmux procps" ;;
        user-through-sudo)
            expect "$name" "sudo tried without a password" has_call "sudo -n true"
            expect "$name" "installed through sudo" \
                has_call "sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq tmux procps" ;;
        user-without-sudo | user-sudo-wants-password)
            expect "$name" "names what is missing" has_output "missing: tmux procps"
            expect "$name" "says how to install" has_output "apt-get install tmux procps"
            expect "$name" "no install tried" bash -c "! grep -q apt-get '$WORK/log'" ;;
        install-fails)
            expect "$name" "says the install failed" has_output "Installing tmux procps failed." ;;
        install-leaves-them-missing)
            expect "$name" "says what is still missing" has_output "tmux is still missing" ;;
        all-present)
            expect "$name" "nothing called" no_calls
            expect "$name" "nothing said" [ ! -s "$WORK/out" ] ;;
    esac
    if $ok; then passed=$((passed + 1)); echo "PASS $name"; else failed=$((failed + 1)); fi
done <<'CASES'
root-installs                0    none  works             0
user-through-sudo            1000 works works             0
user-without-sudo            1000 none  works             1
user-sudo-wants-password     1000 asks  works             1
install-fails                0    none  fails             1
install-leaves-them-missing  0    none  installs-nothing  1
all-present                  1000 none  works             0
CASES

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
