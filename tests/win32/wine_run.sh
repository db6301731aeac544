#!/usr/bin/env bash
# Runs a Windows program under wine for CTest: the cross build's emulator, given the program and
# its arguments. Wine on a busy machine now and then fails to start a process: it ends in failure
# before the program has printed anything, and the program never ran. Such a start is tried once
# more, and said so on stderr. A program that printed anything is never run again, whatever its
# status: every test program prints as soon as it starts. Standard output passes through as it
# comes; standard error is left alone. The wine services that a program starts live on with the
# server and hold its output open: start them first (wineboot), as scripts/windows does.
set -uo pipefail
printed=$(mktemp)
trap 'rm -f "$printed"' EXIT
for attempt in 1 2; do
  wine "$@" | tee "$printed"
  status=${PIPESTATUS[0]}
  if ((status == 0 || attempt == 2)) || [[ -s $printed ]]; then
    exit "$status"
  fi
  echo "wine ended with status $status before ${1##*[/\\]} printed anything; starting it once more" >&2
done
