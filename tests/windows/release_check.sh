#!/usr/bin/env bash
# Checks the Windows DLL as it is shipped: stripped (no symbol table), its symbols kept in
# Quorle.debug beside it, which the DLL names with a matching checksum (.gnu_debuglink, how gdb
# finds it), the bundle's copy the same file, and no path of the machine that built it inside
# (the folders given: source, build, the drawing libraries' build).
#   release_check.sh OBJDUMP OBJCOPY QUORLE_CLAP VST3_BUNDLE FOLDER...
set -euo pipefail
objdump=$1 objcopy=$2 clap=$3 bundle=$4
shift 4
status=0
fail() { echo "FAIL: $*"; status=1; }
symbols() { "$objdump" -t "$1" | grep -c '^\[' || true; }  # rows of the COFF symbol table

debug=$(dirname "$clap")/Quorle.debug
copy="$bundle/Contents/x86_64-win/Quorle.vst3"
[ -f "$clap" ] || { echo "FAIL: missing $clap"; exit 1; }
[ "$(symbols "$clap")" -eq 0 ] || fail "Quorle.clap has a symbol table ($(symbols "$clap") symbols): not stripped"
[ -f "$copy" ] && { cmp -s "$clap" "$copy" || fail "$copy differs from Quorle.clap"; }

if [ ! -f "$debug" ]; then
  fail "missing $debug"
else
  [ "$(symbols "$debug")" -gt 0 ] || fail "Quorle.debug holds no symbols"
  tmp=$(mktemp -d)
  trap 'rm -rf "$tmp"' EXIT
  if ! "$objcopy" --dump-section .gnu_debuglink="$tmp/link" "$clap" "$tmp/copy" 2>/dev/null || [ ! -s "$tmp/link" ]; then
    fail "Quorle.clap has no .gnu_debuglink"
  else
    # The file name, NUL-padded to four bytes, then the CRC-32 of the debug file (little-endian).
    python3 - "$tmp/link" "$debug" <<'PY' || status=1
import sys, zlib
link = open(sys.argv[1], 'rb').read()
name = link.split(b'\0', 1)[0].decode()
crc = int.from_bytes(link[(len(name) + 4) // 4 * 4:][:4], 'little')
actual = zlib.crc32(open(sys.argv[2], 'rb').read())
if name != 'Quorle.debug':
    sys.exit(f"FAIL: .gnu_debuglink names {name}, not Quorle.debug")
if crc != actual:
    sys.exit(f"FAIL: .gnu_debuglink checksum {crc:08x} does not match Quorle.debug ({actual:08x})")
PY
  fi
fi

for folder in "$@"; do
  found=$(strings -a "$clap" | grep -F -- "$folder" || true)
  [ -z "$found" ] || fail "Quorle.clap holds the build machine's path $folder in $(wc -l <<<"$found") strings, e.g.:
$(head -3 <<<"$found")"
done

echo "Quorle.clap: $(stat -c %s "$clap") bytes, Quorle.debug: $(stat -c %s "$debug" 2>/dev/null || echo missing) bytes"
[ $status -eq 0 ] && echo "Windows release files: OK"
exit $status
