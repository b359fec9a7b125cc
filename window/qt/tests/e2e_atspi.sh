#!/usr/bin/env bash
# What a screen reader is told about the window (e2e_atspi.py), on an X server and a D-Bus
# session of its own, so that its accessibility bus meets no other program's.
# Usage: e2e_atspi.sh PROGRAM XPOKE ARTIFACT-DIR TITLE
set -euo pipefail
# shellcheck source-path=SCRIPTDIR source=../../tests/e2e_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/e2e_lib.sh"
program="$1"
title="$4"

start_xvfb
pin_locale # the values read as numbers with a point
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# The session's bus, its accessibility bus and registry end with the session; the bound keeps a
# reader that never answers from holding the test.
timeout 60 dbus-run-session -- "$(dirname "${BASH_SOURCE[0]}")/e2e_atspi.py" "$program" "$title"
