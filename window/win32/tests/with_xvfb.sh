#!/usr/bin/env bash
# Runs a Windows program under Wine with an X server of its own, which ends with it. The
# prefix's desktop takes the display of the program that starts it and keeps it, so whatever
# runs in the prefix ends first (the prefix is the test's own): a desktop started by an earlier
# run, on a display that has gone, would refuse every window.
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]   (in the Wine prefix KEVRANE_WINEPREFIX)
set -euo pipefail
prefix="$KEVRANE_WINEPREFIX"
# shellcheck source-path=SCRIPTDIR source=../../tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e_lib.sh"
if [[ -e "$prefix" ]]; then
    WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -w
fi
start_xvfb
"$@"
