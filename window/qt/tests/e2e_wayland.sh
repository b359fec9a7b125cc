#!/usr/bin/env bash
# Drives the real program on Weston with the wayland platform and Qt's own window decoration.
# Weston runs nested in an X server of its own, whose pointer and keyboard become Weston's seat.
# One window: Space starts a run, a click on the button nests another, maximising leaves it
# running, and the decoration's close button ends the process with status 0. Another window: a
# click on the button starts a run from rest, and the close button ends it; two more: Ctrl+Q or
# Ctrl+W ends a run. Saves screenshots of each step. Then CLOSES more windows (default 30), each
# closed by its close button at a depth of 0 to 2 runs and a moment of its own, beside a busy loop
# on every processor: each close must end the program with status 0 within 30 s, a bound that
# tells a hang from a close slowed by the load.
# Usage: e2e_wayland.sh PROGRAM XPOKE ARTIFACT-DIR TITLE [CLOSES]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e_lib.sh"
program="$1"
xpoke="$2"
artifacts_folder "$3"
title="$4"
closes="${5:-30}"
rm -f "$artifacts/wayland-failure.png" # from an earlier run

# Weston's output, inside a larger X screen so that the pointer can leave it.
readonly output_width=800 output_height=600
readonly background=204060
# Qt's "bradient" decoration around the client area, and the centres of its close and maximise
# buttons from the frame's top right corner, as measured on screenshots of Qt 6.4.
readonly margin_left=3 margin_top=30 margin_right=3 margin_bottom=3
readonly close_from_right=17 maximise_from_right=40 buttons_from_top=15

runtime="$work/runtime"
mkdir -m 700 "$runtime"
socket="wayland-kevrane"
weston=""
servers+=(weston)
# The busy loops beside the closes, which the EXIT trap ends too.
hogs=()
on_exit() {
    local pid
    for pid in "${hogs[@]}"; do end_process "$pid"; done
}

# The program's own messages and any protocol error, without the rest of the trace that
# WAYLAND_DEBUG adds to them.
program_messages() {
    [[ -f "$work/stderr" ]] && grep -e '^[^[]' -e '\.error(' "$work/stderr" | tail -n 20
    return 0
}

on_failure() {
    [[ -f "${last_shot:-}" ]] && cp "$last_shot" "$artifacts/wayland-failure.png"
    if [[ -n "$app" ]] && ! process_ended "$app" && command -v gdb >/dev/null; then
        echo "--- where the program's threads wait:"
        timeout 60 gdb -p "$app" -batch -ex 'thread apply all bt' 2>&1 | grep -E '^(#|Thread)'
    fi
    if [[ -s "$work/stderr" ]]; then
        echo "--- the program's messages:"
        program_messages
    fi
    if [[ -s "$work/weston.log" ]]; then
        echo "--- the end of Weston's log:"
        tail -n 20 "$work/weston.log"
    fi
}

start_xvfb

# Nothing of the user's Weston configuration, nor anything that moves by itself on the output.
cat >"$work/weston.ini" <<EOF
[core]
idle-time=0
[shell]
background-color=0xff$background
panel-position=none
locking=false
animation=none
close-animation=none
startup-animation=none
focus-animation=none
[input-method]
path=
EOF
XDG_RUNTIME_DIR="$runtime" "${children_end_with_me[@]}" weston --backend=x11-backend.so \
    --use-pixman --shell=desktop-shell.so --socket="$socket" --width="$output_width" \
    --height="$output_height" --config="$work/weston.ini" --idle-time=0 --log="$work/weston.log" \
    >/dev/null 2>&1 &
weston=$!
weston_listens() {
    kill -0 "$weston" 2>/dev/null || fail "Weston ended at start-up"
    [[ -S "$runtime/$socket" ]]
}
wait_until 10 weston_listens || fail "Weston did not open its socket $runtime/$socket"
output="$(timeout 10 xdotool search --sync --class '^Weston Compositor$' | head -n1)" ||
    fail "Weston's window did not appear on the X server"
# The keyboard stays with Weston's window, once and for all: each change of the X focus takes
# Weston's keyboard focus from the window that has it.
timeout 10 xdotool windowfocus --sync "$output" || fail "Weston's window did not take the X focus"

shot() {
    local tries
    for tries in 1 2 3; do
        import -window "$output" "$1" 2>"$work/import.log" && break
        ((tries < 3)) || fail "could not take a screenshot: $(cat "$work/import.log")"
        sleep 0.1
    done
    last_shot="$1"
}

# Weston's desktop has been drawn once its background colour shows in a corner the pointer
# does not hide.
background_shows() {
    shot "$work/now.png"
    convert "$work/now.png" -format "%[hex:p{0,0}]\n%[hex:p{$((output_width - 1)),0}]\n" info: |
        grep -qx "$background"
}
wait_until 10 background_shows || fail "Weston's desktop did not show"

# Weston draws the pointer into its output and follows the X pointer only by its moves from
# where it entered, so the pointer enters afresh before every aim; between aims it rests in the
# output's last pixel, where no window is placed.
aim() { # X Y, in the output
    xdotool mousemove "$((output_width + 100))" "$((output_height + 100))" \
        mousemove --window "$output" "$1" "$2"
}
# The empty desktop, once Weston has moved the pointer to its corner, where a few of its pixels
# may show.
bare_desktop_shows() {
    shot "$work/now.png"
    [[ "$(convert "$work/now.png" -fill "#$background" -draw "rectangle \
        $((output_width - 16)),$((output_height - 16)) $output_width,$output_height" \
        -alpha off -format '%k %[hex:p{0,0}]' info:)" == "1 $background" ]]
}
aim "$((output_width - 1))" "$((output_height - 1))"
wait_until 10 bare_desktop_shows || fail "the pointer did not leave Weston's desktop"
cp "$work/now.png" "$work/desktop.png"

# The bounding box of what differs from the empty desktop, as "WIDTH HEIGHT X Y". The border
# gives the box an unchanged corner to trim against when the change covers the output's corners.
changed_box() {
    local width height x y
    read -r width height x y < <(convert "$work/desktop.png" "$1" -compose difference -composite \
        -fill white +opaque black -bordercolor black -border 1 -format '%@' info: 2>/dev/null |
        tr 'x+' '  ')
    echo "$width $height $((x - 1)) $((y - 1))"
}

start_program() {
    "${program_ends_with_me[@]}" env -u DISPLAY -u QT_WAYLAND_DISABLE_WINDOWDECORATION \
        XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland \
        QT_WAYLAND_SHELL_INTEGRATION=xdg-shell QT_WAYLAND_DECORATION=bradient WAYLAND_DEBUG=client \
        "$program" 2>"$work/stderr" &
    app=$!
}

# The window's frame is the bounding box of the change it makes to the desktop, once that box
# holds still; Weston puts a new window anywhere on the output.
frame_settles() {
    kill -0 "$app" 2>/dev/null || fail "the program ended before its window showed"
    shot "$work/now.png"
    local box
    box="$(changed_box "$work/now.png")"
    read -r frame_width frame_height frame_x frame_y <<<"$box"
    [[ "$frame_width" -gt 0 && "$box" == "${last_box:-}" ]] && return 0
    last_box="$box"
    return 1
}

locate_window() { # SCREENSHOT-NAME
    last_box=""
    wait_until 10 frame_settles || fail "no window showed on Weston's output"
    cp "$work/now.png" "$artifacts/wayland-$1.png"
    # The client area keeps its fitted size; only the frame grows when maximised.
    client_width=$((frame_width - margin_left - margin_right))
    client_height=$((frame_height - margin_top - margin_bottom))
    client_x=$((frame_x + margin_left))
    client_y=$((frame_y + margin_top))
    ((client_width > 0 && client_height > 0)) ||
        fail "a frame of ${frame_width}x$frame_height cannot hold the client area"
    grep -qF "set_title(\"$title\")" "$work/stderr" || fail "the window's title is not '$title'"
    echo "window at ${frame_x},$frame_y, client area ${client_width}x$client_height"
}

# The part of the client area below the button, where the values are.
values_shot() {
    shot "$work/full.png"
    convert "$work/full.png" -crop \
        "${client_width}x$((client_height / 2))+$client_x+$((client_y + client_height / 2))" \
        +repage "$1"
}

# The part of the fitted client area that holds the button, once the pointer has left it.
button_shot() {
    shot "$work/full.png"
    convert "$work/full.png" -crop "${client_width}x$((client_height / 2))+$client_x+$client_y" \
        +repage "$1"
}

button_settles() {
    button_shot "$work/button-now.png"
    ! differs "$work/button-now.png" "$work/button.png" && return 0
    cp "$work/button-now.png" "$work/button.png"
    return 1
}

button_is_unmoved() {
    button_shot "$work/button-now.png"
    ! differs "$work/button-now.png" "$work/button-fitted.png"
}

values_change() {
    kill -0 "$app" 2>/dev/null || fail "the program ended during a run"
    values_shot "$work/values.png"
    differs "$work/rest.png" "$work/values.png"
}

expect_values_to_change() { # WHAT SCREENSHOT-NAME
    values_shot "$work/rest.png"
    wait_until 10 values_change || fail "the values did not change $1"
    cp "$work/full.png" "$artifacts/wayland-$2.png"
}

click_button() {
    local x y
    read -r x y < <("$xpoke" button "$client_width" "$client_height")
    aim "$((client_x + x))" "$((client_y + y))"
    xdotool click 1
}

click_decoration() { # FROM-RIGHT
    aim "$((frame_x + frame_width - $1))" "$((frame_y + buttons_from_top))"
    xdotool click 1
}

is_maximised() {
    kill -0 "$app" 2>/dev/null || fail "the program ended when its window was maximised"
    shot "$work/now.png"
    [[ "$(changed_box "$work/now.png")" == "$output_width $output_height 0 0" ]]
}

desktop_is_empty() {
    shot "$work/now.png"
    ! differs "$work/desktop.png" "$work/now.png"
}

close_and_expect_exit() { # WHAT [BOUND]
    local started
    aim "$((frame_x + frame_width - close_from_right))" "$((frame_y + buttons_from_top))"
    started=$(date +%s%N)
    xdotool click --delay 0 1 # xdotool waits 100 ms after a click by default
    expect_exit "$1" "$started" "the click on the close button" "${2:-}"

    aim "$((output_width - 1))" "$((output_height - 1))"
    wait_until 10 desktop_is_empty ||
        fail "the window stayed on the output after the program ended ($1)"
}

# Space presses the button, which has the focus; a click nests a run; maximising keeps it going.
start_program
locate_window shown
xdotool key space
expect_values_to_change "after Space" after-space
click_button
expect_values_to_change "after a click nested a run" nested-click
aim "$((output_width - 1))" "$((output_height - 1))"
button_shot "$work/button.png"
wait_until 10 button_settles || fail "the button kept changing after the pointer left it"
cp "$work/button.png" "$work/button-fitted.png"
click_decoration "$maximise_from_right"
wait_until 10 is_maximised || fail "the window did not fill the output after a click on maximise"
frame_x=0 frame_y=0 frame_width=$output_width frame_height=$output_height
client_x=$margin_left client_y=$margin_top
aim "$((output_width - 1))" "$((output_height - 1))"
wait_until 10 button_is_unmoved || fail "the button did not keep its place when maximised"
expect_values_to_change "once maximised" maximised
close_and_expect_exit "maximised, during two nested runs"

# A click starts a run from rest.
start_program
locate_window second
click_button
expect_values_to_change "after a click" after-click
close_and_expect_exit "during one run"

# Ctrl+Q and Ctrl+W close it as the close button does.
for keys in ctrl+q ctrl+w; do
    start_program
    locate_window "$keys"
    xdotool key space
    expect_values_to_change "after Space" "$keys-run"
    started=$(date +%s%N)
    xdotool key "$keys"
    expect_exit "$keys during a run" "$started" "$keys"
done

# Closes beside a busy loop on every processor, each loop ending by itself should the test be
# killed.
for _ in $(seq "$(nproc)"); do
    "${children_end_with_me[@]}" timeout $((closes * 30)) sh -c 'while :; do :; done' &
    hogs+=($!)
done
for close in $(seq "$closes"); do
    start_program
    locate_window loaded
    depth=$((RANDOM % 3))
    for _ in $(seq "$depth"); do click_button; done
    sleep "$(printf '0.%03d' $((RANDOM % 500)))"
    close_and_expect_exit "close $close of $closes under load, $depth runs deep" 30
done
for pid in "${hogs[@]}"; do end_process "$pid"; done
hogs=()

# A shell integration that does not exist: no window could ever show, and the program says so.
"${program_ends_with_me[@]}" env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" \
    QT_QPA_PLATFORM=wayland QT_WAYLAND_SHELL_INTEGRATION=no-such-shell "$program" \
    2>"$work/stderr" &
app=$!
wait_until 10 process_ended "$app" || fail "with no shell integration the program ran on unseen"
status=0
wait "$app" || status=$?
app=""
((status == 1)) || fail "with no shell integration: exit status $status, not 1"
# Qt 6.4 loads the shell with the first window, 6.8 as it opens the display.
[[ "$(cat "$work/stderr")" =~ ^kevrane-calculator:\ (the\ window\ cannot\ be\ shown\ on\ the\ Qt\ platform\ \"wayland\"|cannot\ open\ a\ display):\ the\ Wayland\ shell\ integration\ could\ not\ be\ loaded\; &&
    $(wc -l <"$work/stderr") -eq 1 ]] || fail "with no shell integration: not the one line"
echo "no shell integration: status 1, $(cat "$work/stderr")"

# The compositor dies during a run: one line, and status 1. Last, since Weston is gone after it.
start_program
locate_window dying
xdotool key space
expect_values_to_change "before the compositor died" dying-run
disown "$weston" # so that the shell does not report its death
kill -KILL "$weston"
weston=""
wait_until 10 process_ended "$app" || fail "the program outlived its compositor"
status=0
wait "$app" || status=$?
app=""
((status == 1)) || fail "the compositor died: exit status $status, not 1"
said="$(grep -v '^\[' "$work/stderr")" # without the protocol trace
[[ $(grep -c . <<<"$said") -eq 1 ]] || fail "the compositor died: not one line"
echo "the compositor died during a run: status 1, $said"

echo "screenshots in $artifacts"
