#!/usr/bin/env bash
# Starts the real desktop program on a virtual X display in a prepared working directory and
# finds its main window by caption; then the screenshot tour (the same windows, driven by a
# test program) saves pictures of the three windows, and the test checks what its run wrote.
# Skipped (exit 77) when Xvfb is not installed.
# Usage: desktop_smoke_test.sh <tavrinel binary> <screenshot_tour binary> <screenshot folder>
set -euo pipefail

app=$1
tour=$2
shots=$3
caption="Tavrinel V2.00.00 Final"

if ! command -v Xvfb >/dev/null; then
  echo "Xvfb is not installed: skipped"
  exit 77
fi

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Xvfb chooses a free display itself and writes its number to the descriptor it is given, so
# runs side by side never race for one. The display must also answer a client before the program
# starts: on a busy machine one now and then did not, and the program rightly refused it. Such a
# server is ended, its log shown, and another started, up to three in all.
start_display() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
  [[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; return 1; }
  display=":$(tr -d '[:space:]' <"$work/display")"
  command -v xwininfo >/dev/null || return 0
  for _ in $(seq 50); do
    DISPLAY=$display xwininfo -root >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "no X server answers at $display, where Xvfb said it listens; its log:"
  cat "$work/xvfb.log"
  return 1
}
for attempt in 1 2 3; do
  start_display && break
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
  ((attempt < 3)) || exit 1
done

# Two short map files that differ in one block, and settings that name them.
head -c 3920 /dev/zero | tr '\0' 'a' >"$work/base_map0.mul"
cp "$work/base_map0.mul" "$work/patched_map0.mul"
printf 'XYZ' | dd of="$work/patched_map0.mul" bs=1 seek=500 conv=notrunc status=none
cat >"$work/tavrinel.ini" <<INI
[Custom]
OStatics=/srv/client/statics0.mul
OStaidx=/srv/client/staidx0.mul
PStatics=/srv/shard/statics0.mul
PStaidx=/srv/shard/staidx0.mul
OMap=$work/base_map0.mul
PMap=$work/patched_map0.mul
Version=2.0.1
Shardname=Britannia
IP=shard.example.org:2593
PatchMap=1
INI

# The real program: its main window appears with its caption; it is then ended.
(cd "$work" && DISPLAY=$display exec "$app") >"$work/app.log" 2>&1 &
app_pid=$!
found=no
if command -v xwininfo >/dev/null; then
  for _ in $(seq 200); do
    if DISPLAY=$display xwininfo -root -tree 2>/dev/null | grep -qF "\"$caption\""; then found=yes; break; fi
    sleep 0.05
  done
else
  found=skipped
fi
kill "$app_pid" 2>/dev/null || true
wait "$app_pid" 2>/dev/null || true
app_pid=""
cat "$work/app.log"
[[ $found != no ]] || { echo "no window captioned \"$caption\" appeared"; cat "$work/xvfb.log"; exit 1; }

rm -rf "$shots"
mkdir -p "$shots"
(cd "$work" && DISPLAY=$display exec "$tour" "$shots") >"$work/tour.log" 2>&1 &
app_pid=$!
status=0
wait "$app_pid" || status=$?
app_pid=""
cat "$work/tour.log"
[[ $status -eq 0 ]] || { echo "the screenshot tour ended with status $status"; exit 1; }
grep -qF "main window: $caption" "$work/tour.log" || { echo "main window not found by caption"; exit 1; }
for picture in main_window options_dialog main_window_after_run log_window; do
  [[ -s $shots/$picture.png ]] || { echo "missing $shots/$picture.png"; exit 1; }
done
[[ -s $work/Britannia_map0.pch ]] || { echo "the run wrote no map patch"; exit 1; }
grep -q '^PatchMap=1' "$work/Britannia.ini" || { echo "the descriptor lacks PatchMap"; exit 1; }
echo "ok: $caption found, pictures in $shots"
