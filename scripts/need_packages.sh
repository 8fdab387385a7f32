# Sourced by run.sh and test.sh: need_packages PACKAGE... installs whichever of the
# named Debian packages are missing, through apt-get as root or through sudo, or
# names them and stops when neither can be had. A package counts as present when
# what the build uses from it is there, so a machine that has the tools from
# elsewhere is left alone.

# Whether what the build takes from the package is on this machine.
package_present() {
    case $1 in
        cmake) command -v cmake >/dev/null ;;
        make) command -v make >/dev/null ;;
        g++) command -v g++ >/dev/null || command -v c++ >/dev/null ;;
        libncurses-dev)
            [ -e /usr/include/ncursesw/curses.h ] || [ -e /usr/include/curses.h ] ;;
        libgtest-dev) [ -e /usr/include/gtest/gtest.h ] ;;
        tmux) command -v tmux >/dev/null ;;
        procps) command -v pgrep >/dev/null && command -v ps >/dev/null ;;
        *) dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed' ;;
    esac
}

need_packages() {
    local missing=() package
    for package in "$@"; do
        package_present "$package" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0

    local as_root=()
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            as_root=(none)
        elif sudo -n true 2>/dev/null; then
            as_root=(sudo)
        elif [ -t 0 ]; then
            # A user at a terminal can give sudo the password.
            as_root=(sudo)
        else
            as_root=(none)
        fi
    fi
    if ! command -v apt-get >/dev/null || [ "${as_root[*]}" = none ]; then
        echo "QuelmWrite needs these packages, which are missing: ${missing[*]}" >&2
        if command -v apt-get >/dev/null; then
            echo "Install them as root (apt-get install ${missing[*]}) and run this again." >&2
        else
            echo "Install them with your system's package manager and run this again." >&2
        fi
        exit 1
    fi

    echo "Installing the missing packages: ${missing[*]}" >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq >&2 &&
        "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >&2 || {
        echo "Installing ${missing[*]} failed." >&2
        exit 1
    }
    for package in "${missing[@]}"; do
        package_present "$package" || {
            echo "$package is still missing after its installation." >&2
            exit 1
        }
    done
}
