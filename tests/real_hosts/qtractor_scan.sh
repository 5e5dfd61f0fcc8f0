#!/usr/bin/env bash
# Qtractor's plug-in scanner loads the built Quorle.clap the way Qtractor does and must report
# its identity, ports and parameters.
#
# Usage: qtractor_scan.sh /abs/path/Quorle.clap [Quorle.vst3 (unused)]
#
# The scanner reads "CLAP:<path>" lines and prints one line per plug-in:
#   CLAP|name|audio in:out|midi in:out|control in:out|flags|file|index|id
# Qtractor counts read-only (our hidden) parameters as control outputs, so the two control
# counts together are the whole parameter list.
set -u

clap="${1:?usage: $0 /path/to/Quorle.clap}"
case "$clap" in /*) ;; *) clap="$PWD/$clap" ;; esac
[ -f "$clap" ] || { echo "FAIL: no plug-in at $clap"; exit 1; }

scanner="$(command -v qtractor_plugin_scan || true)"
if [ -z "$scanner" ]; then
    for candidate in /usr/lib/*/qtractor/qtractor_plugin_scan /usr/lib/qtractor/qtractor_plugin_scan; do
        [ -x "$candidate" ] && { scanner="$candidate"; break; }
    done
fi
[ -n "$scanner" ] || { echo "FAIL: qtractor_plugin_scan not found (is qtractor installed?)"; exit 1; }

expected_params=141
expected_hidden=24  # FX order 1..8 and FX pad X/Y 1..8: hidden, so read-only for CLAP

output="$(echo "CLAP:$clap" | timeout 60 "$scanner" 2>/tmp/qtractor_scan.$$.err)"
status=$?
echo "scanner: $scanner (exit $status)"
echo "saw: $output"
if [ -s /tmp/qtractor_scan.$$.err ]; then
    echo "scanner stderr:"
    sed 's/^/  /' /tmp/qtractor_scan.$$.err
fi
rm -f /tmp/qtractor_scan.$$.err
[ "$status" -eq 0 ] || { echo "FAIL: scanner exited with $status"; exit 1; }

line="$(printf '%s\n' "$output" | grep '^CLAP|Quorle|' | head -n 1)"
[ -n "$line" ] || { echo "FAIL: no CLAP line for Quorle"; exit 1; }
[ "$(printf '%s\n' "$output" | grep -c '^CLAP|')" -eq 1 ] || { echo "FAIL: expected exactly one plug-in"; exit 1; }

IFS='|' read -r kind name audio midi control flags file index id <<<"$line"
fail=0
check() {  # what, got, want
    if [ "$2" = "$3" ]; then
        echo "ok:   $1 = $2"
    else
        echo "FAIL: $1 = $2, expected $3"
        fail=1
    fi
}
check "name" "$name" "Quorle"
check "audio in:out" "$audio" "0:2"
check "midi in:out" "$midi" "1:0"
control_in="${control%%:*}"
control_out="${control##*:}"
check "controls in+out" "$((control_in + control_out))" "$expected_params"
check "controls in:out" "$control" "$((expected_params - expected_hidden)):$expected_hidden"
check "file" "$file" "$clap"
check "index" "$index" "0"

[ "$fail" -eq 0 ] && echo "PASS" || echo "FAILED"
exit "$fail"
