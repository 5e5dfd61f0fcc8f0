#!/usr/bin/env bash
# Runs a command with DISPLAY set to the Xvfb that xvfb_start.sh recorded in STATE.
#   with_display.sh STATE COMMAND [ARGS...]
set -euo pipefail
state=$1
shift
display=$(sed -n 's/^display=//p' "$state" 2>/dev/null || true)
[ -n "$display" ] || { echo "no test display: $state is missing (the xvfb.start fixture did not run)"; exit 1; }
DISPLAY=$display exec "$@"
