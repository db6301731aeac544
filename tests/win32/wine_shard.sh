#!/usr/bin/env bash
# Runs one shard of a GoogleTest program under wine (the shard from GTEST_TOTAL_SHARDS and
# GTEST_SHARD_INDEX) with a wine server, a wine prefix and an X display of its own, so that
# shards side by side never find each other's windows or share a focus. The prefix is a copy of
# the run's (WINEPREFIX, made by scripts/windows), its system folder linked rather than copied;
# without one, a new prefix is made. Without a DISPLAY the program runs with none, as it would
# alone (its cases that need one skip).
# Usage: wine_shard.sh <emulator> <program.exe> [arguments]
set -euo pipefail
emulator=$1
shift
base=${WINEPREFIX:-}
if [[ -n $base && -f $base/system.reg ]]; then
  # Beside the run's prefix, on the same file system, for the links into it.
  work=$(mktemp -d "$(dirname "$base")/wine-shard.XXXXXX")
else
  base=""
  work=$(mktemp -d)
fi
xvfb_pid=""
cleanup() {
  WINEPREFIX=$work/prefix wineserver -k 2>/dev/null || true
  # The folder of the server's socket, which wine keeps for the prefix.
  local server
  server=$(cat "$work/prefix/wineserver" 2>/dev/null || true)
  [[ $server == wine-* ]] && rm -rf "/tmp/$server"
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/prefix WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [[ -n $base ]]; then
  # Wine writes the registry anew and renames it into place, and leaves the system folder's
  # files as they are: links to them are safe, the rest is copied. The file "wineserver" names
  # the folder of the prefix's running server: the copy gets a server of its own.
  mkdir -p "$WINEPREFIX/drive_c"
  for entry in "$base"/* "$base"/.[!.]*; do
    [[ -e $entry || -L $entry ]] || continue
    [[ ${entry##*/} == drive_c || ${entry##*/} == wineserver ]] || cp -a "$entry" "$WINEPREFIX/"
  done
  for entry in "$base"/drive_c/*; do
    if [[ ${entry##*/} == windows ]]; then
      if ! cp -al "$entry" "$WINEPREFIX/drive_c/" 2>/dev/null; then
        rm -rf "$WINEPREFIX/drive_c/windows"
        cp -a "$entry" "$WINEPREFIX/drive_c/"
      fi
    else
      cp -a "$entry" "$WINEPREFIX/drive_c/"
    fi
  done
fi

if [[ -n ${DISPLAY:-} ]] && command -v Xvfb >/dev/null; then
  # Xvfb chooses a free display itself and writes its number to the descriptor it is given.
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
  [[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  display=$(tr -d '[:space:]' <"$work/display")
  export DISPLAY=":$display"
fi

# wineboot straight through wine, with no output of the run's: the services it starts live on
# with the server and would hold open any output they were given.
wineserver -p </dev/null >/dev/null 2>&1 &
wine wineboot -i </dev/null >/dev/null 2>&1 || true
"$emulator" "$@"
