#!/usr/bin/env bash
# quorle-render through the built plug-in: a render of any length has sound with the default
# hold, a silent render says so on stderr (and still writes its file, exit 0), and --help
# states the default hold.
# Usage: render_hold_check.sh <quorle-render> <Quorle.clap>
set -uo pipefail
render=$1 plugin=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

# name | arguments | sound (the peak is above -40 dBFS) or silent (a warning)
while IFS='|' read -r name args want; do
  rc=0
  # shellcheck disable=SC2086  # the arguments are words
  "$render" --plugin "$plugin" --preset Init --notes 48,60,64,67 $args --out "$work/out.wav" \
    >"$work/stdout" 2>"$work/stderr" || rc=$?
  [ $rc -eq 0 ] || { fail "$name: exit $rc: $(cat "$work/stderr")"; continue; }
  [ -s "$work/out.wav" ] || fail "$name: no file written"
  peak=$(sed -n 's/.*peak \([0-9.]*\)$/\1/p' "$work/stdout")
  case $want in
    sound)
      awk -v p="$peak" 'BEGIN { exit !(p > 0.01) }' || fail "$name: peak '$peak': $(cat "$work/stdout")"
      grep -q warning "$work/stderr" && fail "$name: warned: $(cat "$work/stderr")" ;;
    silent)
      grep -qE '^quorle-render: warning: .*out.wav is (nearly )?silent' "$work/stderr" \
        || fail "$name: no warning (peak '$peak'): $(cat "$work/stderr")" ;;
  esac
done <<'CASES'
one second, default hold|--seconds 1|sound
a tenth of a second, default hold|--seconds 0.1|sound
four seconds, default hold|--seconds 4|sound
held for none of it|--seconds 1 --hold 0|silent
CASES

"$render" --help >"$work/help" 2>&1 || fail "--help: exit $?"
grep -q 'release tail of 1 s' "$work/help" || fail "--help does not state the default hold: $(cat "$work/help")"

[ $status -eq 0 ] && echo "quorle-render: default holds sound, silent renders warn, --help states the hold"
exit $status
