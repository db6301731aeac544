#!/usr/bin/env bash
# The log window under a window manager (openbox on a virtual X display): a normal window of a
# fixed 471 x 169 that asks for the close box only. Checks the hints Qt gives it, what openbox
# then allows (close and move; no resize, no maximise), and that a maximise request leaves its
# size. Openbox keeps an iconify box on every normal window whatever the hints ask (it ignores
# that part of the Motif hints), so the test does not ask openbox to drop it.
# Skipped (exit 77) when Xvfb, openbox or xprop is missing.
# Usage: log_window_wm_test.sh <log_window_probe binary>
set -euo pipefail

probe=$1
for tool in Xvfb openbox xprop; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed: skipped"; exit 77; }
done

work=$(mktemp -d)
xvfb_pid=""
wm_pid=""
probe_pid=""
cleanup() {
  [[ -n $probe_pid ]] && kill "$probe_pid" 2>/dev/null || true
  [[ -n $wm_pid ]] && kill "$wm_pid" 2>/dev/null || true
  [[ -n $xvfb_pid ]] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 200); do [[ -s $work/display ]] && break; sleep 0.05; done
[[ -s $work/display ]] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(tr -d '[:space:]' <"$work/display")"

HOME=$work openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm_pid=$!
for _ in $(seq 200); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.05
done
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id' || { echo "openbox did not start"; cat "$work/openbox.log"; exit 1; }

QT_QPA_PLATFORM=xcb "$probe" >"$work/probe.out" 2>"$work/probe.err" &
probe_pid=$!
for _ in $(seq 200); do grep -q '^window ' "$work/probe.out" 2>/dev/null && break; sleep 0.05; done
window=$(awk '/^window /{print $2}' "$work/probe.out")
[[ -n $window ]] || { echo "the probe showed no window"; cat "$work/probe.err"; exit 1; }
# The window manager has taken the window when it has told it what it allows.
for _ in $(seq 100); do
  xprop -id "$window" _NET_WM_ALLOWED_ACTIONS 2>/dev/null | grep -q ACTION && break
  sleep 0.05
done
props=$(xprop -id "$window" _NET_WM_WINDOW_TYPE WM_NORMAL_HINTS _MOTIF_WM_HINTS _NET_WM_ALLOWED_ACTIONS)
echo "$props"

failed=0
fail() { echo "FAILED: $*"; failed=1; }
has() { grep -qF -- "$1" <<<"$props"; }

has '_NET_WM_WINDOW_TYPE(ATOM) = _NET_WM_WINDOW_TYPE_NORMAL' || fail "not a normal window"
has 'program specified minimum size: 471 by 169' || fail "no minimum size of 471 x 169"
has 'program specified maximum size: 471 by 169' || fail "no maximum size of 471 x 169"

# _MOTIF_WM_HINTS: flags, functions, decorations. Functions: minimise 8, maximise 16, close 32;
# decorations: minimise 32, maximise 64.
read -r functions decorations < <(sed -n 's/^_MOTIF_WM_HINTS([^)]*) = \(.*\)$/\1/p' <<<"$props" |
  awk -F', ' '{print $2, $3}')
[[ -n ${functions:-} ]] || fail "no Motif hints"
if [[ -n ${functions:-} ]]; then
  (( (functions & 8) == 0 && (functions & 16) == 0 )) || fail "the hints allow minimise or maximise"
  (( (functions & 32) != 0 )) || fail "the hints do not allow closing"
  (( (decorations & 32) == 0 && (decorations & 64) == 0 )) || fail "the hints ask for minimise or maximise boxes"
fi

actions=$(grep '_NET_WM_ALLOWED_ACTIONS' <<<"$props")
for allowed in _NET_WM_ACTION_CLOSE _NET_WM_ACTION_MOVE; do
  grep -qw "$allowed" <<<"$actions" || fail "openbox does not allow $allowed"
done
for refused in _NET_WM_ACTION_RESIZE _NET_WM_ACTION_MAXIMIZE_HORZ _NET_WM_ACTION_MAXIMIZE_VERT; do
  grep -qw "$refused" <<<"$actions" && fail "openbox allows $refused"
done

wait "$probe_pid" || fail "the probe ended with status $?"
probe_pid=""
grep -qx 'size after maximising 471x169' "$work/probe.out" || fail "$(tail -n 1 "$work/probe.out")"
[[ $failed -eq 0 ]] && echo "ok: the log window is fixed at 471 x 169 with close and move only"
exit $failed
