#!/usr/bin/env bash
# Runs a Windows program under Wine with an X server of its own, which ends with it. The
# prefix's desktop takes the display of the program that starts it and keeps it, so whatever
# runs in the prefix ends first (the caller holds the prefix's lock): a desktop started by a
# test without a display would refuse every window.
# Usage: with_xvfb.sh WINEPREFIX COMMAND [ARGUMENT...]
set -euo pipefail
prefix="$1"
shift
# shellcheck source-path=SCRIPTDIR source=../../qt/tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../qt/tests/e2e_lib.sh" "" "" "${TMPDIR:-/tmp}" ""

xvfb=""
cleanup() {
    if [[ -n "$xvfb" ]]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
if [[ -e "$prefix" ]]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w
fi
start_xvfb
"$@"
