#!/usr/bin/env bash
# Drives the real program on an X server of its own: the window is mapped with its title, a
# click starts a run, and a close request ends the process with status 0, before any click and
# during nested runs. So do SIGTERM, SIGHUP and SIGINT, and Ctrl+Q and Ctrl+W; a flood of clicks
# under a small stack limit, and closed standard streams, change nothing. Saves screenshots before
# and during a run.
# Usage: e2e.sh PROGRAM XPOKE ARTIFACT-DIR TITLE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e_lib.sh"
program="$1"
xpoke="$2"
artifacts_folder "$3"
title="$4"

on_failure() {
    echo "--- the program's messages:"
    cat "$work/stderr" 2>/dev/null || true
}

start_xvfb
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

# start_program [SHELL-SET-UP]: runs the program after SHELL-SET-UP (a ulimit, redirections).
start_program() {
    # With every signal at its default: a shell's background job would ignore SIGINT.
    "${program_ends_with_me[@]}" bash -c "${1:-true}; exec env --default-signal \"\$0\"" \
        "$program" 2>"$work/stderr" &
    app=$!
    find_window 10 "$title" "$app" || fail "no window titled '$title' was mapped"
    eval "$(xdotool getwindowgeometry --shell "$window")" # WIDTH, HEIGHT
}

# The button's centre, from the window's layout at its present size.
click_button() {
    local x y
    read -r x y < <("$xpoke" button "$WIDTH" "$HEIGHT")
    xdotool mousemove --window "$window" "$x" "$y" click --delay 0 1 # not 100 ms after it
}

# The part of the window below the button, where the values are.
values_shot() {
    import -window "$window" "$1"
    convert "$1" -crop "${WIDTH}x$((HEIGHT / 2))+0+$((HEIGHT / 2))" +repage "$2"
}

values_change() { # FROM-SCREENSHOT
    kill -0 "$app" 2>/dev/null || fail "the program ended during a run"
    values_shot "$work/window.png" "$work/values.png"
    differs "$1" "$work/values.png"
}

# Waits for two more frames of a run: the program has then dispatched what was sent to it
# before (clicks reach their handlers, a flood of them included), and a run is going.
two_more_frames() { # WHAT
    values_shot "$work/window.png" "$work/frame.png"
    for _ in 1 2; do
        wait_until 10 values_change "$work/frame.png" || fail "no run was showing generations $1"
        cp "$work/values.png" "$work/frame.png"
    done
}

# close_and_expect_exit WHAT [SIGNAL | KEYS]: a window manager's close request, the signal, or
# the keys (such as ctrl+q) pressed where the pointer is, on the window.
close_and_expect_exit() {
    local started
    started=$(date +%s%N)
    if [[ "${2:-}" == *+* ]]; then
        xdotool key "$2"
    elif [[ -n "${2:-}" ]]; then
        kill -s "$2" "$app"
    else
        close_window "$window" || fail "could not send WM_DELETE_WINDOW"
    fi
    expect_exit "$1" "$started" "${2:-the close request}"
}

# The window carries its icon for title bars, task bars and switchers; closing before any click.
# The property is read whole first: a grep -q that stops reading early would end xprop with
# SIGPIPE whenever it is still writing, and fail the pipeline.
start_program
icons="$(xprop -len 4000000 -id "$window" _NET_WM_ICON)"
carried="$(sed -n 's/^.*Icon (\([0-9]*\) x \1):$/\1/p' <<<"$icons" | sort -n | xargs)"
[[ "$carried" == "$KEVRANE_WINDOW_ICON_SIZES" ]] ||
    fail "the window carries icons of '$carried' px, not of '$KEVRANE_WINDOW_ICON_SIZES'"
close_and_expect_exit "before any click"

# Qt's options for X11, its platform plugin's among them, are Qt's to take out: the first
# argument refused is the word after them.
status=0
timeout 10 "$program" -title Other -icon /nonexistent.png -display "$DISPLAY" -name other -nograb \
    -geometry 600x300 file.txt 2>"$work/stderr" || status=$?
[[ $status -eq 2 && "$(cat "$work/stderr")" == *"unknown argument 'file.txt'"* ]] ||
    fail "X11 options before a word: status $status"

# A click starts a run; more clicks nest runs; the close ends them all.
start_program
values_shot "$artifacts/before-click.png" "$work/before.png"
click_button
wait_until 10 values_change "$work/before.png" || fail "the values did not change after a click"
cp "$work/window.png" "$artifacts/during-run.png"
click_button
click_button
two_more_frames "after two more clicks"
close_and_expect_exit "during three nested runs"

# Signals and the keys close the window as its close box does, during nested runs.
for closer in TERM HUP INT ctrl+q ctrl+w; do
    start_program
    click_button
    click_button
    two_more_frames "after two clicks"
    what="$closer"
    [[ $closer == *+* ]] || what="SIG$closer"
    close_and_expect_exit "$what during two nested runs" "$closer"
done

# A flood of clicks nests runs no deeper than the stack allows.
for stack in 256 512 1024 8192 unlimited; do
    start_program "ulimit -s $stack"
    read -r x y < <("$xpoke" button "$WIDTH" "$HEIGHT")
    "$xpoke" click "$window" "$x" "$y" 500 1000 >/dev/null
    kill -0 "$app" 2>/dev/null || fail "the program died during 500 clicks with a stack limit of $stack"
    two_more_frames "after 500 clicks with a stack limit of $stack"
    close_and_expect_exit "after 500 clicks with a stack limit of $stack"
done

# With its standard streams closed, the program starts, runs and closes as usual.
start_program "exec 0<&- 1>&- 2>&-"
click_button
two_more_frames "after a click, with closed standard streams"
close_and_expect_exit "with closed standard streams"

echo "screenshots in $artifacts"
