#!/usr/bin/env bash
# Runs a command with DISPLAY set to the Xvfb that xvfb_start.sh recorded in STATE. A failing
# command's status is named, with whether that Xvfb still runs: a program Wine cannot start
# fails without a word of its own, and its status is then all the test log holds.
#   with_display.sh STATE COMMAND [ARGS...]
set -euo pipefail
state=$1
shift
display=$(sed -n 's/^display=//p' "$state" 2>/dev/null || true)
[ -n "$display" ] || { echo "no test display: $state is missing (the xvfb.start fixture did not run)"; exit 1; }
status=0
DISPLAY=$display "$@" || status=$?
if [ "$status" -ne 0 ]; then
  pid=$(sed -n 's/^pid=//p' "$state" 2>/dev/null || true)
  server="Xvfb on $display (pid ${pid:-unknown}) is gone"
  [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ] && server="Xvfb on $display (pid $pid) still runs"
  echo "$(basename "$1") exited with status $status; $server"
fi
exit "$status"
