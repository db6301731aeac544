#!/usr/bin/env bash
# tavrinel-cli(1) keeps up with the program: every subcommand that tavrinel-cli --help lists has
# its synopsis line and its paragraph, every option of every subcommand is described, and every
# exit code of the help's table has its entry under EXIT STATUS.
# Usage: man_page_test.sh <tavrinel-cli binary> <docs/tavrinel-cli.1.scd>
set -euo pipefail
cli=$1
page=$2

failed=0
fail() { echo "$page: $*"; failed=1; }

help=$("$cli" --help)
subcommands=$(sed -n '/^Subcommands:/,/^$/p' <<<"$help" | awk 'NR > 1 && NF {print $1}')
[[ -n $subcommands ]] || { echo "tavrinel-cli --help lists no subcommands"; exit 1; }

options=$(sed -n '/^Options:/,/^$/p' <<<"$help" | grep -oE -- '--[a-z][a-z-]*' || true)
for sub in $subcommands; do
  grep -q "^\*tavrinel-cli\* \*$sub\*" "$page" || fail "no synopsis line for $sub"
  grep -q "^\*$sub\*" "$page" || fail "no paragraph for $sub"
  sub_help=$("$cli" "$sub" --help)
  options+=$'\n'$(sed -n '/^Options:/,/^$/p' <<<"$sub_help" | grep -oE -- '--[a-z][a-z-]*' || true)
done
for option in $(sort -u <<<"$options"); do
  grep -qF -- "*$option*" "$page" || fail "the option $option is not described"
done

codes=$(sed -n '/^Exit codes:/,$p' <<<"$help" | grep -oE '^  [0-9]+ ' | tr -d ' ')
[[ -n $codes ]] || { echo "tavrinel-cli --help lists no exit codes"; exit 1; }
exit_status=$(sed -n '/^# EXIT STATUS/,/^# /p' "$page")
for code in $codes; do
  grep -qx "\*$code\*" <<<"$exit_status" || fail "the exit code $code is not under EXIT STATUS"
done

[[ $failed -eq 0 ]] && echo "ok: $(wc -w <<<"$subcommands") subcommands, their options and exit codes are in $page"
exit $failed
