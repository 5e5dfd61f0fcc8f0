#!/usr/bin/env bash
# Checks the Windows binaries as a user receives them: Quorle.clap exports exactly the four
# library entry points, it and the test program import only Windows system DLLs (the MinGW
# runtime is linked in), and the VST3 bundle holds the same DLL.
#   dll_check.sh OBJDUMP QUORLE_CLAP VST3_BUNDLE TEST_PROGRAM
set -euo pipefail
objdump=$1 clap=$2 bundle=$3 program=$4
status=0
fail() { echo "FAIL: $*"; status=1; }

# Windows' own DLLs (and the API sets that forward to them); nothing else may be imported.
system_dll='^(kernel32|user32|gdi32|advapi32|shell32|ole32|oleaut32|msvcrt|ucrtbase|ws2_32|bcrypt|ntdll|imm32|comdlg32|uuid|version|api-ms-win-[a-z0-9-]+)\.dll$'

for binary in "$clap" "$program"; do
  imports=$("$objdump" -p "$binary" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z')
  [ -n "$imports" ] || fail "$(basename "$binary"): no import table found"
  for dll in $imports; do
    [[ $dll =~ $system_dll ]] || fail "$(basename "$binary") imports $dll, which is not a Windows system DLL"
  done
  echo "$(basename "$binary") imports:" $imports
done

# The export table lists "[ordinal] name" rows after "[Ordinal/Name Pointer] Table".
exports=$("$objdump" -p "$clap" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' \
  | sed -n 's/^[[:space:]]*\[[[:space:]]*[0-9]*\][[:space:]]*//p' | sort | tr '\n' ' ')
expected="ExitDll GetPluginFactory InitDll clap_entry "
[ "$exports" = "$expected" ] || fail "Quorle.clap exports '$exports', expected '$expected'"
echo "Quorle.clap exports: $exports"

copy="$bundle/Contents/x86_64-win/Quorle.vst3"
[ -f "$copy" ] || fail "missing $copy"
[ -f "$copy" ] && { cmp -s "$clap" "$copy" || fail "$copy differs from Quorle.clap"; }

[ $status -eq 0 ] && echo "Windows binaries: OK"
exit $status
