#!/usr/bin/env bash
# Without a display the desktop program says so in one line on stderr and ends with status 1,
# not with Qt's abort.
# Usage: no_display_test.sh <tavrinel binary>
set -uo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$1" >/dev/null 2>"$err"
status=$?
cat "$err"
[[ $status -eq 1 ]] || { echo "status $status, expected 1"; exit 1; }
[[ $(wc -l <"$err") -eq 1 ]] || { echo "expected one line on stderr"; exit 1; }
grep -q '^tavrinel: no display' "$err" || { echo "the line does not say that there is no display"; exit 1; }
