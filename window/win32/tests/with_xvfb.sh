#!/usr/bin/env bash
# Runs a command with an X server of its own, which ends with it.
# Usage: with_xvfb.sh COMMAND [ARGUMENT...]
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../qt/tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../qt/tests/e2e_lib.sh" "" "" "${TMPDIR:-/tmp}" ""

xvfb=""
cleanup() {
    if [[ -n "$xvfb" ]]; then kill "$xvfb" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb
"$@"
