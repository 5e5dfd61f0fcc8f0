#!/usr/bin/env bash
# Ardour's VST3 scanner loads the built bundle the way Ardour does and must find Quorle with
# its identity and ports. The scanner exits 0 even when loading fails, so its output and the
# cache entry it writes are the verdict.
# Usage: ardour_scan.sh <Quorle.clap> <Quorle.vst3 bundle>
set -u

bundle="${2:?usage: ardour_scan.sh <Quorle.clap> <Quorle.vst3>}"
if [[ ! -d "$bundle" ]]; then
    echo "FAIL: no bundle at $bundle"
    exit 1
fi

scanner="$(dpkg -L ardour 2>/dev/null | grep '/ardour-vst3-scanner$' | head -n 1)"
if [[ -z "$scanner" ]]; then
    scanner="$(ls /usr/lib/ardour*/ardour-vst3-scanner 2>/dev/null | head -n 1)"
fi
if [[ -z "$scanner" || ! -x "$scanner" ]]; then
    echo "FAIL: ardour-vst3-scanner not found (is the ardour package installed?)"
    exit 1
fi

# A private HOME keeps the scanner's cache (~/.cache/ardour7) out of the user's; the scanner
# takes XDG_CACHE_HOME over HOME, so that goes with it.
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT

output="$(HOME="$home" XDG_CACHE_HOME="$home/.cache" LD_LIBRARY_PATH="$(dirname "$scanner")" timeout 120 "$scanner" -f -v "$bundle" 2>&1)"
status=$?
echo "---- $scanner -f -v $bundle (exit $status)"
echo "$output"
cache="$(find "$home" -name '*.v3i' -type f | head -n 1)"
if [[ -n "$cache" ]]; then
    echo "---- cache entry $cache"
    cat "$cache"
fi
echo "----"

failures=()
[[ $status -eq 0 ]] || failures+=("scanner exited with $status")
grep -qx '\[Info\]: Found Plugin: Quorle' <<<"$output" || failures+=("no 'Found Plugin: Quorle' line")
grep -q '\[ERROR\]' <<<"$output" && failures+=("the scanner reported an error")
if [[ -z "$cache" ]]; then
    failures+=("no cache entry written")
else
    # uid is the class id "wemblorit_quorle" in hex.
    for want in 'uid="77656D626C6F7269745F71756F726C65"' 'name="Quorle"' 'vendor="Brenholt"' \
                'category="Instrument|Synth"' 'version="0.1.0"' 'n_inputs="0"' 'n_outputs="2"' \
                'n_midi_inputs="1"' 'n_midi_outputs="0"'; do
        grep -qF "$want" "$cache" || failures+=("cache entry lacks $want")
    done
fi

if ((${#failures[@]})); then
    printf 'FAIL: %s\n' "${failures[@]}"
    exit 1
fi
echo "PASS: Ardour found Quorle"
