#!/usr/bin/env bash
# Drives the real Windows program under Wine on an X server of its own: the design-time texts, a
# click and Space start runs, a second click restarts the count in a nested run, and the close
# box (WM_DELETE_WINDOW, as a window manager sends it), Alt+F4 and a log-off (wineboot
# --end-session) end it with status 0 during nested runs; with the system menu open the count
# goes on, and the close box still ends it. Under LANG=de_DE.UTF-8 the percentage
# has a comma; at 96 to 288 DPI (Wine's LogPixels) on screens of three sizes every text shows
# on one line, cut only at its edge and only where the window takes the whole of a screen too
# small for it; a flood of clicks changes nothing; a bad argument is refused with status 2.
# Saves a screenshot of each state in ARTIFACT-DIR.
# Usage: e2e.sh PROGRAM PROBE ARTIFACT-DIR TITLE   (in the Wine prefix KEVRANE_WINEPREFIX)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
# shellcheck source-path=SCRIPTDIR source=../../tests/e2e_lib.sh
source "$here/../../tests/e2e_lib.sh"
prefix="$KEVRANE_WINEPREFIX"
program="$1"
probe="$2"
artifacts_folder "$3"
title="$4"
wine_run=("$here/../../../cmake/wine-run" "$prefix")

# Wine's system DPI, in both places where it looks. The prefix's desktop takes it when it
# starts and keeps it, so whatever runs in the prefix (the test's own) ends after the registry is
# written, and the program starts a new desktop.
end_prefix() {
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w
}
set_dpi() {
    local key
    for key in 'HKCU\Control Panel\Desktop' \
        'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts'; do
        "${wine_run[@]}" reg add "$key" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null
    done
    end_prefix
}
on_exit() {
    set_dpi 96
}
on_failure() {
    echo "probe:"
    cat "$work/probe" 2>/dev/null || true
    echo "program's stderr:"
    cat "$work/stderr" 2>/dev/null || true
}

start_xvfb
pin_locale # the values read as numbers with a point, but under de_DE below
set_dpi 96

# read_window: the probe's view of the window; sets dpi, window (its box), count, percentage
# and menu.
read_window() {
    "${wine_run[@]}" "$probe" "$title" >"$work/probe" 2>/dev/null || return 1
    dpi="$(sed -n 's/^dpi //p' "$work/probe")"
    read -r _ window_left window_top window_width window_height < <(sed -n 2p "$work/probe")
    count="$(sed -n 6p "$work/probe" | cut -d' ' -f6-)"
    percentage="$(sed -n 8p "$work/probe" | cut -d' ' -f6-)"
    menu="$(sed -n 's/^menu //p' "$work/probe")"
}

# start_program [ENVIRONMENT...]: runs the program, waits for its window and reads it.
start_program() {
    env "$@" "${wine_run[@]}" "$program" 2>"$work/stderr" &
    app=$!
    find_window 30 "$title" "$app" || fail "no window titled '$title' was mapped"
    wait_until 10 read_window || fail "the probe found no window"
}

click_button() {
    local left top width height
    read -r left top width height _ < <(sed -n 3p "$work/probe")
    xdotool mousemove $((left + width / 2)) $((top + height / 2)) click 1
}

labels_painted() {
    read_window && ! sed -n 3,8p "$work/probe" | cut -d' ' -f5 | grep -qx blank
}

count_reaches() { read_window && ((count >= $1)); }
count_falls_below() { read_window && ((count < $1)); }

shot() {
    read_window
    import -window root -crop "${window_width}x${window_height}+${window_left}+${window_top}" \
        +repage "$artifacts/$1.png"
}

# expect_exit_from_now WHAT: the program, just asked to end, ends within 5 s with status 0.
expect_exit_from_now() {
    expect_exit "$1" "$(date +%s%N)" "the request"
}

# nest_runs: a run, then a second inside it, which counts from 1 again. The first run counts
# long enough that a restarted count is still below it when the probe, slow to start under Wine,
# reads it.
nest_runs() {
    click_button
    wait_until 10 count_reaches 40 || fail "a click started no run (N is '$count')"
    local reached="$count"
    click_button
    wait_until 10 count_falls_below "$reached" || fail "a second click did not restart the count"
}

status=0
"${wine_run[@]}" "$program" --frobnicate 2>"$work/stderr" || status=$?
[[ $status -eq 2 ]] || fail "a bad argument gave status $status, not 2"
grep -q "unknown argument '--frobnicate'" "$work/stderr" || fail "a bad argument was not named"

# The design-time texts, a click's first generations, and a nested run; the close box.
start_program
[[ "$count" == 0 && "$percentage" == 00.00000000 ]] ||
    fail "the window opened with '$count' and '$percentage'"
shot before-click
click_button
wait_until 10 count_reaches 2 || fail "a click started no run"
[[ "$percentage" =~ ^[0-9]*\.[0-9]{9}$ ]] || fail "the percentage reads '$percentage'"
shot during-run
nest_runs
shot nested-run
close_window "$window" || fail "could not send WM_DELETE_WINDOW"
expect_exit_from_now "close box during nested runs"

# Space presses the focused button; Alt+F4 closes.
start_program
xdotool windowfocus --sync "$window"
xdotool key space
wait_until 10 count_reaches 2 || fail "Space started no run"
nest_runs
xdotool key alt+F4
expect_exit_from_now "Alt+F4 during nested runs"

# The system menu (Alt+Space), whose modal loop the system runs: the count goes on meanwhile.
start_program
xdotool windowfocus --sync "$window"
click_button
wait_until 10 count_reaches 2 || fail "a click started no run"
xdotool key alt+space
menu_open() { read_window && [[ "$menu" == open ]]; }
wait_until 10 menu_open || fail "Alt+Space opened no system menu"
reached="$count"
wait_until 10 count_reaches $((reached + 10)) ||
    fail "with the system menu open N stayed at $count, from $reached"
menu_open || fail "the system menu closed by itself"
echo "with the system menu open N went on from $reached to $count"
shot system-menu
close_window "$window"
expect_exit_from_now "close box with the system menu open"

# A log-off or shutdown, as Wine delivers it: WM_QUERYENDSESSION, then WM_ENDSESSION.
start_program
nest_runs
WINEPREFIX="$prefix" WINEDEBUG=-all timeout 60 wineboot --end-session >/dev/null 2>&1 &
logoff=$!
expect_exit_from_now "log-off (wineboot --end-session) during nested runs"
wait "$logoff" || fail "wineboot --end-session failed"

# The regional settings' decimal separator.
start_program LANG=de_DE.UTF-8 LC_ALL=de_DE.UTF-8
click_button
wait_until 10 count_reaches 2 || fail "a click started no run under de_DE"
[[ "$percentage" =~ ^[0-9]*,[0-9]{9}$ ]] || fail "under de_DE the percentage reads '$percentage'"
shot de_DE
close_window "$window"
expect_exit_from_now "close box under de_DE"

# Each scale on each screen: the window at that DPI; every text on one line, whole where the
# screen has room for the window, else perhaps cut at its edge, with the window then taking the
# whole screen; never broken onto a line that is cut away. Wine's prefix keeps the display it
# started on, so each screen gets a new prefix session as well as a new X server.
screens=(
    "96 1024x768 whole"
    "144 1024x768 whole"
    "192 1024x768 whole"
    "288 1280x1024 clipped"
    "144 640x480 clipped"
    "192 640x480 clipped"
)
for row in "${screens[@]}"; do
    read -r scale screen room <<<"$row"
    end_prefix
    kill "$xvfb"
    wait "$xvfb" 2>/dev/null || true
    xvfb_screen="$screen"
    start_xvfb
    set_dpi "$scale"
    start_program
    [[ "$dpi" == "$scale" ]] || fail "at LogPixels $scale the window runs at $dpi DPI"
    # A window mapped but not yet painted shows no ink at all.
    wait_until 10 labels_painted || fail "at $scale DPI on $screen a label shows nothing"
    while read -r _ _ width height shows text; do
        [[ "$shows" == whole || ("$room" == clipped && "$shows" == cut) ]] ||
            fail "at $scale DPI on $screen '$text' shows $shows in its box of ${width}x$height"
    done < <(sed -n 3,8p "$work/probe")
    if [[ "$room" == whole ]]; then
        ((window_width <= ${screen%x*} && window_height <= ${screen#*x})) ||
            fail "at $scale DPI on $screen the window is ${window_width}x$window_height"
    else
        [[ "${window_width}x$window_height+$window_left+$window_top" == "$screen+0+0" ]] ||
            fail "at $scale DPI on $screen the window is" \
                "${window_width}x$window_height+$window_left+$window_top, not the whole screen"
    fi
    echo "$scale DPI on $screen:" "$(sed -n 3,8p "$work/probe" | cut -d' ' -f5 | paste -sd' ')"
    shot "dpi-$scale-$screen"
    close_window "$window"
    expect_exit_from_now "close box at $scale DPI on $screen"
done
set_dpi 96

# A flood of clicks nests runs as deep as the engine allows; the window still answers and closes.
start_program
xdotool mousemove $((window_left + 1)) $((window_top + 1))
click_button
wait_until 10 count_reaches 1 || fail "a click started no run"
read -r left top width height _ < <(sed -n 3p "$work/probe")
xdotool mousemove $((left + width / 2)) $((top + height / 2)) click --repeat 400 --delay 5 1
kill -0 "$app" 2>/dev/null || fail "the program ended under a flood of clicks"
wait_until 10 read_window || fail "the window stopped answering after a flood of clicks"
shot after-flood
close_window "$window"
expect_exit_from_now "close box after a flood of clicks"
echo "PASS"
