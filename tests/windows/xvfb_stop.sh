#!/usr/bin/env bash
# Ends what xvfb_start.sh started: the prefix's wineserver (WINEPREFIX from the environment)
# first, so that no Wine process outlives its display, then the Xvfb named in STATE.
#   xvfb_stop.sh STATE WINESERVER
set -uo pipefail
state=$1 wineserver=$2
"$wineserver" -k 2>/dev/null || true
[ -f "$state" ] || exit 0
pid=$(sed -n 's/^pid=//p' "$state")
# Only the process we started: the pid may have been reused since.
if [ -n "$pid" ] && [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = Xvfb ]; then
  kill "$pid" 2>/dev/null
  for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
fi
rm -f "$state"
