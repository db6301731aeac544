#!/usr/bin/env bash
# Without a display, and with a DISPLAY that no X server answers, the desktop program says so in
# one line on stderr and ends with status 1, not with Qt's abort.
# Usage: no_display_test.sh <tavrinel binary>
set -uo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# A display number that no server holds: no socket and no lock file for it.
unused=4093
while [[ -e /tmp/.X11-unix/X$unused || -e /tmp/.X$unused-lock ]]; do unused=$((unused + 1)); done

check() {
  local what=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$app" >/dev/null 2>"$err"
  local status=$?
  echo "$what:"
  cat "$err"
  [[ $status -eq 1 ]] || { echo "status $status, expected 1"; exit 1; }
  [[ $(wc -l <"$err") -eq 1 ]] || { echo "expected one line on stderr"; exit 1; }
  grep -q '^tavrinel: no display' "$err" || { echo "the line does not say that there is no display"; exit 1; }
}

app=$1
check "DISPLAY not set"
check "DISPLAY=:$unused, no server" DISPLAY=":$unused"
check "QT_QPA_PLATFORM=xcb, DISPLAY=:$unused" QT_QPA_PLATFORM=xcb DISPLAY=":$unused"
grep -qF "DISPLAY :$unused" "$err" || { echo "the line does not name the display"; exit 1; }
