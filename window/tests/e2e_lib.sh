# shellcheck shell=bash
# What the end-to-end tests of every front-end share: a work folder, a folder for their
# artifacts, one locale whatever the caller's, failing with a message, waiting for a condition,
# ending what they started, expecting the program to end with status 0, comparing screenshots,
# an X server of their own, finding a window by its title and the close box. Sourced without
# arguments; it makes "$work" and sets the EXIT trap that ends what the test started and
# removes that folder. A test may define on_failure, which runs (to stderr) when it fails, and
# on_exit, which runs in the EXIT trap once the program has ended and before the servers do.

e2e_lib_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
e2e_lib_work="$work" # what the trap removes, even where a test gives work another folder

# Sets artifacts, the folder where the test leaves its screenshots, and makes it.
artifacts_folder() { # FOLDER
    artifacts="$1"
    mkdir -p "$artifacts"
}

# One locale for what the test starts, whatever the caller's, for a test that reads the
# program's numbers or its messages.
pin_locale() {
    unset LANGUAGE "${!LC_@}"
    export LANG=C.UTF-8
}

fail() {
    echo "FAIL: $*" >&2
    if declare -F on_failure >/dev/null; then
        on_failure >&2
    fi
    exit 1
}

wait_until() { # SECONDS COMMAND...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.05
    done
}

# Each server and program a test starts ends with the test, however it ends; the program by
# SIGKILL, since SIGTERM only asks it to close its window, which a fault may refuse.
children_end_with_me=(setpriv --pdeathsig TERM)
program_ends_with_me=(setpriv --pdeathsig KILL)

process_ended() { # PID
    ! kill -0 "$1" 2>/dev/null
}

# Prints the processes, one "PID COMMAND" a line, whose environment holds MARK (NAME=VALUE): put
# there for the program alone, it finds whatever the program left running.
marked_processes() { # MARK
    local environ pid
    while read -r environ; do
        pid="${environ//[!0-9]/}"
        echo "$pid $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
    done < <(grep -lzxF -e "$1" /proc/[0-9]*/environ 2>/dev/null)
}

# Ends a process the test started, within a bound whatever it does with SIGTERM.
end_process() { # PID
    kill "$1" 2>/dev/null || return 0
    wait_until 5 process_ended "$1" || kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# What the EXIT trap ends: the program, $app, by SIGKILL; then the servers, whose PIDs are in the
# variables that servers names, the last named first, each let go on first in case the test has
# stopped it (SIGSTOP). A test that ends one itself empties its variable.
app=""
xvfb=""
servers=(xvfb)
end_what_the_test_started() {
    if [[ -n "$app" ]]; then
        kill -KILL "$app" 2>/dev/null || true
        wait "$app" 2>/dev/null || true
    fi
    if declare -F on_exit >/dev/null; then on_exit || true; fi
    local index pid
    for ((index = ${#servers[@]} - 1; index >= 0; index--)); do
        pid="${!servers[index]}"
        if [[ -n "$pid" ]]; then
            kill -CONT "$pid" 2>/dev/null || true
            end_process "$pid"
        fi
    done
    rm -rf "$e2e_lib_work"
}
trap end_what_the_test_started EXIT

# The program the test started ($app) ends within BOUND seconds (5 unless given) of STARTED (date
# +%s%N) with status 0; the test says how long after AFTER, what asked it to end, that was. Polled
# often, for that time is part of what the test reports, against the clock rather than by a count
# of polls, each of which takes longer than its sleep.
expect_exit() { # WHAT STARTED AFTER [BOUND]
    local ended status bound="${4:-5}"
    until process_ended "$app"; do
        ((${EPOCHREALTIME//[!0-9]/}000 - $2 < bound * 1000000000)) ||
            fail "$1: the program did not end within $bound s of $3"
        sleep 0.01
    done
    ended=$(date +%s%N)
    status=0
    wait "$app" || status=$?
    app=""
    [[ $status -eq 0 ]] || fail "$1: exit status $status after $3"
    echo "$1: exited with status 0, $(((ended - $2) / 1000000)) ms after $3"
}

# Whether two images differ in any pixel (or in size). Their pixels are compared as a plain
# binary image file that ImageMagick writes the same in every version, rather than through what
# its compare command prints, which changed between versions 6 and 7.
differs() { # A B
    convert "$1" -depth 8 "ppm:$work/first.ppm" 2>"$work/convert.log" ||
        fail "could not read $1: $(cat "$work/convert.log")"
    convert "$2" -depth 8 "ppm:$work/second.ppm" 2>"$work/convert.log" ||
        fail "could not read $2: $(cat "$work/convert.log")"
    ! cmp -s "$work/first.ppm" "$work/second.ppm"
}

# Starts an X server on a display number of its own choosing, with a screen of $xvfb_screen
# (WIDTHxHEIGHT, 1024x768 unless set); sets xvfb and DISPLAY.
start_xvfb() {
    rm -f "$work/display" # an earlier server's number
    "${children_end_with_me[@]}" Xvfb -displayfd 3 -screen 0 "${xvfb_screen:-1024x768}x24" -dpi 96 \
        -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    wait_until 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
}

# Waits up to SECONDS for a mapped window titled TITLE and sets window to it; false when none
# was mapped by then, or once the process PID, where one is given, has ended. Polled here:
# xdotool's own --sync looks only every half second.
find_window() { # SECONDS TITLE [PID]
    local deadline=$((SECONDS + $1))
    until window="$(xdotool search --onlyvisible --name "^$2\$" 2>/dev/null | head -n1)" &&
        [[ -n "$window" ]]; do
        ((SECONDS < deadline)) || return 1
        if [[ -n "${3:-}" ]] && process_ended "$3"; then return 1; fi
        sleep 0.05
    done
}

# Asks an X11 window to close as a window manager's close box does (WM_DELETE_WINDOW).
close_window() { # WINDOW
    python3 "$e2e_lib_dir/xclose.py" "$1" >/dev/null
}
