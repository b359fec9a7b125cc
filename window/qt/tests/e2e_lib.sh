# shellcheck shell=bash
# What the end-to-end tests share: their arguments, a work folder, failing with a message,
# waiting for a condition, and an X server of their own. Sourced with the test's arguments:
#   source e2e_lib.sh PROGRAM XPOKE ARTIFACT-DIR TITLE
# A test may define on_failure, which runs (to stderr) when it fails, and kills what it started
# in its own EXIT trap, which should also remove "$work".

program="$1"
xpoke="$2"
artifacts="$3"
title="$4"
mkdir -p "$artifacts"
work="$(mktemp -d)"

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

# Each server and program a test starts ends with the test, however it ends.
children_end_with_me=(setpriv --pdeathsig TERM)

# Starts an X server on a display number of its own choosing; sets xvfb and DISPLAY.
start_xvfb() {
    "${children_end_with_me[@]}" Xvfb -displayfd 3 -screen 0 1024x768x24 -dpi 96 -nolisten tcp \
        -noreset 3>"$work/display" 2>"$work/xvfb.log" &
    xvfb=$!
    wait_until 10 test -s "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
    DISPLAY=":$(cat "$work/display")"
    export DISPLAY
}
