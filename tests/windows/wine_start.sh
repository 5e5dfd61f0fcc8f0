#!/usr/bin/env bash
# Starts the Wine used by the Windows tests: a wineserver for the build folder's own prefix
# (WINEPREFIX, from the environment) that stays 60 s after its last client, so every test
# program starts quickly, then creates the prefix on first use by listing the tests once.
#   wine_start.sh WINE64 WINESERVER TEST_PROGRAM
set -euo pipefail
wine64=$1 wineserver=$2 program=$3
mkdir -p "$WINEPREFIX"
# Detached from this script's output: CTest waits for every holder of the test's output pipe.
# One still running for this prefix (a run that ended within the minute) makes it exit with an
# error; that server serves this run as well.
"$wineserver" -p60 </dev/null >/dev/null 2>&1 || true
# Creating a prefix prints Wine's own progress lines; keep them out of the test log.
if ! "$wine64" "$program" --gtest_list_tests >"$WINEPREFIX.start.log" 2>&1; then
  cat "$WINEPREFIX.start.log"
  exit 1
fi
# Wine brings no fonts of its own into the prefix. DejaVu Sans from the build machine stands in
# for Windows' Segoe UI Symbol (arrows, braille), so the text tests find the characters Geist
# lacks in the Windows fonts folder, under the name the editor looks for there.
stand_in=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
fonts=$WINEPREFIX/drive_c/windows/Fonts
if [ -f "$stand_in" ] && [ -d "$fonts" ] && [ ! -e "$fonts/seguisym.ttf" ]; then
  cp "$stand_in" "$fonts/seguisym.ttf"
fi
echo "Wine prefix ready: $WINEPREFIX"
