#!/usr/bin/env bash
# Starts the private X server of the Windows GUI tests and the Wine prefix they run in: Xvfb
# on a display number it picks itself (free by construction), detached from CTest, its pid and
# display written to STATE; then the prefix's wineserver and the prefix itself, as
# wine_start.sh does, with DISPLAY pointing at the new server, set up for a screen without a
# window manager.
#   xvfb_start.sh STATE WINE64 WINESERVER TEST_PROGRAM     (WINEPREFIX from the environment)
set -euo pipefail
state=$1 wine64=$2 wineserver=$3 program=$4
here=$(dirname "$0")

# A server left behind by an interrupted run: stop it first (only if it is our Xvfb).
if [ -f "$state" ]; then
  bash "$here/xvfb_stop.sh" "$state" "$wineserver" || true
fi
xvfb=$(command -v Xvfb) || { echo "Xvfb is not installed (apt-get install xvfb)"; exit 1; }
number_file="$state.number"
rm -f "$number_file"
# Xvfb writes its display number to descriptor 3 once it accepts connections. Its output goes
# nowhere: CTest waits for every holder of a test's output pipe.
setsid "$xvfb" -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset \
  3>"$number_file" </dev/null >/dev/null 2>&1 &
pid=$!
for _ in $(seq 1 200); do
  if grep -q '^[0-9][0-9]*$' "$number_file" 2>/dev/null; then break; fi
  kill -0 "$pid" 2>/dev/null || { echo "Xvfb exited at start-up"; exit 1; }
  sleep 0.05
done
number=$(head -n1 "$number_file" 2>/dev/null || true)
rm -f "$number_file"
if ! [[ $number =~ ^[0-9]+$ ]]; then
  kill "$pid" 2>/dev/null || true
  echo "Xvfb did not report a display"
  exit 1
fi
printf 'pid=%s\ndisplay=:%s\n' "$pid" "$number" >"$state"
echo "Xvfb on :$number (pid $pid)"
DISPLAY=":$number" bash "$here/wine_start.sh" "$wine64" "$wineserver" "$program"
# Xvfb runs no window manager: Wine would wait two seconds for one whenever it hides or
# destroys a top-level window it hands to the window manager (an active one). Unmanaged, it
# places them itself.
DISPLAY=":$number" "$wine64" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f >/dev/null 2>&1
