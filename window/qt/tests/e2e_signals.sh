#!/usr/bin/env bash
# Shutdown signals against the real program on an X server of its own, at the moments where they
# once went astray: the server stopped (SIGSTOP) before the program connects, while its window
# waits and during a run; a second signal soon after the first; a signal soon after a close
# request, as a log-off sends them. Every trial must end the program with status 0. A signal that
# the program inherits ignored, as from nohup or a shell's background job, leaves it running.
# Usage: e2e_signals.sh PROGRAM XPOKE ARTIFACT-DIR TITLE [TRIALS [ROWS]]
# TRIALS (default 6) is how often each row that races two events runs, with a new gap of 0 to
# 25 ms each time; the others run once. ROWS, an extended regular expression, picks rows by name.
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e_lib.sh"
program="$1"
xpoke="$2"
title="$4"
trials="${5:-6}"
rows="${6:-.}"

on_failure() {
    if [[ -s "$work/stderr" ]]; then
        echo "the program's stderr:"
        cat "$work/stderr"
    fi
}

start_xvfb
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# Each row: what it is called; when the server stops (never, before the program starts, once the
# window is up, during a run); the first event (a signal's name, or close for a window manager's
# close request); the second, sent 0 to 25 ms later (- for none); the signal that the program
# inherits ignored (- for none). An ignored first signal must leave the program running for a
# second, and the second event, sent then, must end it.
cases=(
    "SIGTERM with the server stopped before the program connects|before|TERM|-|-"
    "SIGHUP with the server stopped before the program connects|before|HUP|-|-"
    "SIGINT with the server stopped while the window waits|waiting|INT|-|-"
    "SIGTERM with the server stopped during a run|run|TERM|-|-"
    "SIGTERM twice with the server stopped during a run|run|TERM|TERM|-"
    "SIGTERM twice|never|TERM|TERM|-"
    "SIGHUP, then SIGTERM|never|HUP|TERM|-"
    "SIGINT twice|never|INT|INT|-"
    "a close request, then SIGTERM|never|close|TERM|-"
    "SIGHUP under nohup, then SIGTERM|never|HUP|TERM|HUP"
    "SIGINT ignored as in a background job, then SIGHUP|run|INT|HUP|INT"
    "SIGTERM ignored, then SIGINT|never|TERM|INT|TERM"
)

has_a_socket() { find "/proc/$app/fd" -lname 'socket:*' -print -quit 2>/dev/null | grep -q .; }

# start_program STOP IGNORED: starts the program with every signal at its default but IGNORED (a
# shell's background job would ignore SIGINT); unless the server is stopped before, waits for
# its window and sets window, WIDTH and HEIGHT.
start_program() {
    local ignoring=()
    rm -f "$work/stderr"
    if [[ $2 != - ]]; then ignoring=("--ignore-signal=$2"); fi
    if [[ $1 == before ]]; then
        kill -STOP "$xvfb"
    fi
    "${children_end_with_me[@]}" env --default-signal "${ignoring[@]}" "$program" \
        2>"$work/stderr" &
    app=$!
    if [[ $1 == before ]]; then
        # Its first socket is the display's, opened after the handlers are in place.
        wait_until 10 has_a_socket || fail "the program never connected to the stopped server"
        return
    fi
    find_window 10 "$title" "$app" || fail "no window titled '$title' was mapped"
    eval "$(xdotool getwindowgeometry --shell "$window")" # WIDTH, HEIGHT
    # A write to a server that has gone must fail as a write, not end the program by SIGPIPE,
    # which a test meets only when the server goes in the middle of one.
    local ignored
    ignored="$(sed -n 's/^SigIgn:[[:space:]]*//p' "/proc/$app/status")"
    (((16#$ignored >> ($(kill -l PIPE) - 1)) & 1)) || fail "SIGPIPE is not ignored"
}

send() { # EVENT
    if [[ $1 == close ]]; then
        close_window "$window" || fail "could not send WM_DELETE_WINDOW"
    else
        kill -s "$1" "$app"
    fi
}

# trial NAME STOP FIRST SECOND IGNORED: one run of a row; prints its status and how long the end
# took.
trial() {
    local started ended status gap=""
    start_program "$2" "$5"
    if [[ $2 == run ]]; then
        local x y
        read -r x y < <("$xpoke" button "$WIDTH" "$HEIGHT")
        xdotool mousemove --window "$window" "$x" "$y" click 1
        sleep 0.2
    fi
    if [[ $2 == waiting || $2 == run ]]; then
        kill -STOP "$xvfb"
    fi
    started=$(date +%s%N)
    send "$3"
    if [[ $3 == "$5" ]]; then
        sleep 1
        process_ended "$app" && fail "$1: the program ended by a signal that it inherited ignored"
        started=$(date +%s%N)
        send "$4"
    elif [[ $4 != - ]]; then
        gap=$((RANDOM % 26))
        sleep "$(printf '0.%03d' "$gap")"
        send "$4" 2>/dev/null || true # it may have ended already
    fi
    # Bounded: a program that is deaf to the signals fails here instead of hanging the test.
    wait_until 10 process_ended "$app" || fail "$1: the program did not end within 10 s"
    ended=$(date +%s%N)
    kill -CONT "$xvfb"
    status=0
    wait "$app" || status=$?
    app=""
    [[ $status -eq 0 ]] || fail "$1${gap:+ (second after $gap ms)}: exit status $status"
    echo "$1${gap:+ (second after $gap ms)}: status 0, $(((ended - started) / 1000000)) ms"
}

for row in "${cases[@]}"; do
    IFS='|' read -r name stop first second ignored <<<"$row"
    [[ $name =~ $rows ]] || continue
    runs=1
    if [[ $second != - && $ignored == - ]]; then runs=$trials; fi
    for _ in $(seq "$runs"); do
        trial "$name" "$stop" "$first" "$second" "$ignored"
    done
done
