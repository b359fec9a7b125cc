#!/usr/bin/env bash
# What the real program makes of X displays, scales and surroundings that it cannot honour, on X
# servers of its own: in every locale setting and without a runtime folder it starts saying
# nothing; a screen the server does not have and a server that refuses end it with the line that
# says so and status 1; scale settings that no window can have are ignored with a warning; at
# very large ratios the window fills the screen, not blank and never larger, or where even its
# button would not show, the program ends with one line and status 1. In a bare environment (no
# UTF-8 locale, no runtime directory) the window opens with nothing said. Without a font that can
# draw its texts, it ends with one line and status 1. A window asked for larger than the screen,
# by -geometry or by another client, stays within it. No start leaves a process running after the
# program (without a session bus, none is started). Saves a screenshot of each window.
# The limits are swept: ulimit -v from 50000 to 2000000 KiB, -d from 5000 to 120000 KiB and -s
# from 32 to 256 KiB; each start is refused with the one line that names the limit and the need
# (or, with too little address space for the libraries, by the dynamic loader's line), or shows
# a window that takes a flood of clicks and closes with status 0. The steps are coarse (25000,
# 10000 and 16 KiB), or fine (5000, 5000 and 4 KiB) with FINE as the fifth argument, by hand.
# Usage: e2e_display.sh PROGRAM XPOKE ARTIFACT-DIR TITLE [FINE]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e_lib.sh"
program="$1"
xpoke="$2"
artifacts_folder "$3"
title="$4"
fine=0
case "${5:-}" in
"") ;;
FINE) fine=1 ;;
*)
    echo "the fifth argument is FINE or nothing, not '$5'" >&2
    exit 2
    ;;
esac

guarded=""
servers+=(guarded)
on_failure() {
    echo "the program's stderr:"
    cat "$work/stderr" 2>/dev/null || true
}

start_xvfb
export QT_QPA_PLATFORM=xcb
# Private, as Qt expects of a runtime directory; and one locale, whatever the caller's. The rows
# that change them are the starts of a minimal system, a container or ssh.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
pin_locale
unset WAYLAND_DISPLAY
open_display="$DISPLAY"
read -r screen_width screen_height < <(xdotool getdisplaygeometry)

# A second server that lets in only those who hold its cookie, which the program does not.
xauth -f "$work/cookie" add :0 . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')" 2>/dev/null
"${children_end_with_me[@]}" Xvfb -displayfd 3 -auth "$work/cookie" -nolisten tcp -noreset \
    3>"$work/guarded" 2>"$work/guarded.log" &
# shellcheck disable=SC2034 # the EXIT trap ends it, through servers
guarded=$!
wait_until 10 test -s "$work/guarded" || fail "the guarded Xvfb did not start"
guarded_display=":$(cat "$work/guarded")"

# Font configurations of the program's own: one with no font at all, one whose only font has no
# Latin letters or digits.
mkdir "$work/no-fonts" "$work/armenian" "$work/font-cache"
armenian="$(fc-list -f '%{file}\n' ':family=Noto Sans Armenian:style=Regular' | head -n1)"
[[ -n "$armenian" ]] || fail "Noto Sans Armenian is not installed (fonts-noto-core)"
ln -s "$armenian" "$work/armenian/"
for fonts in no-fonts armenian; do
    cat >"$work/$fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig><dir>$work/$fonts</dir><cachedir>$work/font-cache</cachedir></fontconfig>
EOF
done

cannot="kevrane-calculator: cannot open a display: "
dropped="kevrane-calculator: ignoring "
too_large="a device pixel ratio of [^ ]+ \\((QT_[A-Z_]+=[^ ]+)\\) leaves the screen no room to show the window; use a scale nearer 1"
no_font="kevrane-calculator: no font here can draw all of the window's texts \\(none has \"[^\"]+\"\\); install one, such as the package fonts-dejavu-core"
too_small="a device pixel ratio of [^ ]+ \\((QT_[A-Z_]+=[^ ]+)\\) makes the window's text too small to read; use a scale nearer 1"

# Each row: what it is called; the environment (NAME=VALUE or -u NAME, separated by spaces); the
# program's arguments; the outcome (window, a window filling three quarters of the screen or more
# each way, a window that another client then resizes far beyond the screen, a status, or limit:
# either status 1 with stderr as the pattern says, or a window that runs with nothing said, or
# the dynamic loader's refusal with status 127); what
# stderr must be, whole, as an extended regular expression; the limits that the shell sets first
# (ulimit's options), if any.
cases=(
    "an ordinary start|||window|^$"
    "LANG unset|-u LANG||window|^$"
    "LANG=C|LANG=C||window|^$"
    "LANG=POSIX|LANG=POSIX||window|^$"
    "a locale that is not generated|LANG=xx_XX.UTF-8||window|^$"
    "no XDG_RUNTIME_DIR|-u XDG_RUNTIME_DIR||window|^$"
    "a screen that the server does not have||-display ${open_display}.7|1|^${cannot}the X display ${open_display} has no screen 7$"
    "a server that refuses|XAUTHORITY=$work/no-cookie|-display $guarded_display|1|^${cannot}the X display $guarded_display refused the connection: Authorization required, but no authorization protocol specified$"
    "QT_SCALE_FACTOR=0|QT_SCALE_FACTOR=0||window|^${dropped}QT_SCALE_FACTOR=0: not a finite number above 0$"
    "QT_SCALE_FACTOR=-2|QT_SCALE_FACTOR=-2||window|^${dropped}QT_SCALE_FACTOR=-2: not a finite number above 0$"
    "QT_SCALE_FACTOR=nan|QT_SCALE_FACTOR=nan||window|^${dropped}QT_SCALE_FACTOR=nan: not a finite number above 0$"
    "QT_SCALE_FACTOR=inf|QT_SCALE_FACTOR=inf||window|^${dropped}QT_SCALE_FACTOR=inf: not a finite number above 0$"
    "QT_SCALE_FACTOR=big|QT_SCALE_FACTOR=big||window|^${dropped}QT_SCALE_FACTOR=big: not a finite number above 0$"
    "QT_SCREEN_SCALE_FACTORS=inf|QT_SCREEN_SCALE_FACTORS=inf||window|^${dropped}QT_SCREEN_SCALE_FACTORS=inf: a factor there is not a finite number above 0$"
    "QT_FONT_DPI=many|QT_FONT_DPI=many||window|^${dropped}QT_FONT_DPI=many: not a whole number above 0$"
    "QT_FONT_DPI=99999999999|QT_FONT_DPI=99999999999||window|^${dropped}QT_FONT_DPI=99999999999: a whole number too large to be read$"
    "QT_FONT_DPI=0|QT_FONT_DPI=0||window|^${dropped}QT_FONT_DPI=0: not a whole number above 0$"
    "QT_SCALE_FACTOR=50|QT_SCALE_FACTOR=50||fills|^$"
    "QT_FONT_DPI=10000|QT_FONT_DPI=10000||fills|^$"
    "QT_SCALE_FACTOR=1000|QT_SCALE_FACTOR=1000||1|^kevrane-calculator: ${too_large}$"
    "QT_SCALE_FACTOR=1e308|QT_SCALE_FACTOR=1e308||1|^kevrane-calculator: ${too_large}$"
    "QT_SCALE_FACTOR=0.05|QT_SCALE_FACTOR=0.05||1|^kevrane-calculator: ${too_small}$"
    "QT_SCALE_FACTOR=1e-300|QT_SCALE_FACTOR=1e-300||1|^kevrane-calculator: ${too_small}$"
    "QT_FONT_DPI=2147483647|QT_FONT_DPI=2147483647||1|^kevrane-calculator: ${too_large}$"
    "-geometry far larger than the screen||-geometry 99999x99999+0+0|fills|^$"
    "-qwindowgeometry far larger than the screen||-qwindowgeometry 99999x99999|fills|^$"
    "-geometry taller than the screen||-geometry 400x99999|window|^$"
    "resized far larger than the screen by another client|||resized|^$"
    "no session bus|-u DBUS_SESSION_BUS_ADDRESS||window|^$"
    "no font at all|FONTCONFIG_FILE=$work/no-fonts.conf||1|^${no_font}$"
    "only a font without Latin letters or digits|FONTCONFIG_FILE=$work/armenian.conf||1|^${no_font}$"
    "5 file descriptors|||1|^${cannot}too few file descriptors: the limit is 5 \\(ulimit -n\\), [0-9] of them free, and opening the window needs 16$|-n 5"
    "12 file descriptors|||1|^${cannot}too few file descriptors: the limit is 12 \\(ulimit -n\\), [0-9]+ of them free, and opening the window needs 16$|-n 12"
)
# The limits' sweeps: outcome "limit", a refusal that matches the pattern or a window that runs.
# (No "|" in a pattern: it parts the fields.)
refused="^kevrane-calculator: too [a-z ]+: the limit is [0-9]+ KiB \\(ulimit -[vds]\\), and the window needs [0-9]+ KiB on X11$"
for kib in $(seq 50000 "$((fine ? 5000 : 25000))" 400000) 500000 1000000 2000000; do
    cases+=("ulimit -v $kib|||limit|$refused|-v $kib")
done
for kib in $(seq 5000 "$((fine ? 5000 : 10000))" 120000); do
    cases+=("ulimit -d $kib|||limit|$refused|-d $kib")
done
for kib in $(seq 32 "$((fine ? 4 : 16))" 256); do
    cases+=("ulimit -s $kib|||limit|$refused|-s $kib")
done

# Saves the window's picture in $image and its number of colours in $colours; true when there
# are more than a blank window's background and edge.
shows_something() {
    import -window "$window" "$image"
    colours="$(convert "$image" -format %k info:)"
    ((colours > 2))
}

# Sets WIDTH and HEIGHT to the window's; true when they are within the screen.
within_the_screen() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    ((WIDTH <= screen_width && HEIGHT <= screen_height))
}

# expect_stderr NAME PATTERN: the whole of stderr, newlines and all, matches PATTERN.
expect_stderr() {
    local said
    said="$(cat "$work/stderr")"
    [[ "$said" =~ $2 ]] || fail "$1: stderr was not as expected"
}

# After each row: nothing that the program started is left running (a session bus it launched,
# above all), found by a mark in its environment, which its children inherit.
nothing_left() { # NAME
    local left pids
    left="$(marked_processes "$mark")"
    [[ -z "$left" ]] && return
    mapfile -t pids < <(cut -d ' ' -f 1 <<<"$left")
    kill -KILL "${pids[@]}" 2>/dev/null || true
    fail "$1: the program left running: $left"
}

loader_refused="^[^ ]+: error while loading shared libraries: [^ ]+: [a-z ]+$"

shot=0
started_rows=0
for row in "${cases[@]}"; do
    IFS='|' read -r name settings arguments outcome pattern limits <<<"$row"
    read -ra environment <<<"$settings"
    read -ra options <<<"$arguments"
    read -ra limit <<<"$limits"
    mark="KEVRANE_E2E_ROW=$$-$((++started_rows))"
    environment+=("$mark")
    (
        # Only the standard streams count against a limit, whatever the test's runner left open.
        for descriptor in /proc/self/fd/*; do
            inherited="${descriptor##*/}"
            if ((inherited > 2)); then exec {inherited}>&-; fi
        done
        if ((${#limit[@]} > 0)); then ulimit "${limit[@]}"; fi
        exec env "${environment[@]}" "$program" "${options[@]}"
    ) 2>"$work/stderr" &
    app=$!
    if [[ $outcome == limit ]]; then
        if find_window 15 "$title" "$app"; then
            outcome=runs pattern="^$"
        else
            process_ended "$app" || fail "$name: neither a window nor the end"
            outcome=1
            # Too little address space for the libraries: the dynamic loader's refusal.
            if [[ "$(cat "$work/stderr")" =~ $loader_refused ]]; then
                outcome=127 pattern="$loader_refused"
            fi
        fi
    fi
    if [[ $outcome != window && $outcome != fills && $outcome != resized && $outcome != runs ]]; then
        wait_until 10 process_ended "$app" || fail "$name: the program did not end"
        status=0
        wait "$app" || status=$?
        app=""
        [[ $status -eq $outcome ]] || fail "$name: exit status $status, not $outcome"
        expect_stderr "$name" "$pattern"
        nothing_left "$name"
        echo "$name: status $status, $(tail -n 1 "$work/stderr")"
        continue
    fi

    find_window 10 "$title" "$app" || fail "$name: no window titled '$title' was mapped"
    if [[ $outcome == resized ]]; then
        xdotool windowsize "$window" 30000 30000
        wait_until 5 within_the_screen ||
            fail "$name: a ${WIDTH}x${HEIGHT} window on a ${screen_width}x${screen_height} screen"
    fi
    within_the_screen ||
        fail "$name: a ${WIDTH}x${HEIGHT} window on a ${screen_width}x${screen_height} screen"
    if [[ $outcome == fills ]]; then
        ((WIDTH * 4 >= screen_width * 3 && HEIGHT * 4 >= screen_height * 3)) ||
            fail "$name: a ${WIDTH}x${HEIGHT} window does not fill a ${screen_width}x${screen_height} screen"
    fi
    if [[ $outcome == runs ]]; then
        read -r x y < <("$xpoke" button "$WIDTH" "$HEIGHT")
        "$xpoke" click "$window" "$x" "$y" 300 1000 >/dev/null
        sleep 0.5
        process_ended "$app" && fail "$name: the program ended during a flood of clicks"
    fi
    shot=$((shot + 1))
    image="$artifacts/display-$shot.png"
    wait_until 5 shows_something || fail "$name: the window is blank (see $image)"
    close_window "$window" || fail "$name: could not send WM_DELETE_WINDOW"
    wait_until 10 process_ended "$app" || fail "$name: the program did not end"
    status=0
    wait "$app" || status=$?
    app=""
    [[ $status -eq 0 ]] || fail "$name: exit status $status after the close"
    expect_stderr "$name" "$pattern"
    nothing_left "$name"
    echo "$name: a ${WIDTH}x${HEIGHT} window of $colours colours ($image), status 0"
done
