#!/usr/bin/env bash
# `cmake --install` into a scratch DESTDIR under the prefix /opt/quorle-check: the plug-in, the
# VST3 bundle, the licence and the notices land in the install folders the build was configured
# with (relative ones under the prefix, absolute ones as they are), and nowhere else.
# Usage: install_check.sh <cmake> <build dir> <clap install dir> <vst3 install dir>
set -euo pipefail
cmake=$1 build=$2 clap_dir=$3 vst3_dir=$4
prefix=/opt/quorle-check
dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest "$cmake" --install "$build" --prefix "$prefix" >/dev/null
at() { case $1 in /*) echo "$dest$1" ;; *) echo "$dest$prefix/$1" ;; esac; }
clap=$(at "$clap_dir")
bundle=$(at "$vst3_dir")/Quorle.vst3
status=0
for f in "$clap/Quorle.clap" "$clap/Quorle-LICENSE.txt" "$clap/Quorle-THIRD-PARTY-NOTICES.txt" \
         "$bundle/Contents/x86_64-linux/Quorle.so" "$bundle/Contents/Resources/LICENSE" \
         "$bundle/Contents/Resources/THIRD-PARTY-NOTICES.txt"; do
  [ -s "$f" ] || { echo "FAIL: not installed: ${f#"$dest"}"; status=1; }
done
[ $status -eq 0 ] || exit 1
cmp -s "$clap/Quorle.clap" "$bundle/Contents/x86_64-linux/Quorle.so" \
  || { echo "FAIL: the bundle holds another binary than Quorle.clap"; exit 1; }
grep -q 'GNU GENERAL PUBLIC LICENSE' "$clap/Quorle-LICENSE.txt" || { echo "FAIL: LICENSE is not the GPL"; exit 1; }
for name in cairo pixman FreeType HarfBuzz libpng zlib 'GCC RUNTIME LIBRARY EXCEPTION' winpthreads \
            nlohmann 'Geist' 'Phosphor' 'VST3_SDK'; do
  grep -q "$name" "$clap/Quorle-THIRD-PARTY-NOTICES.txt" || { echo "FAIL: the notices do not name $name"; status=1; }
done
# Everything installed lies in the two install folders.
stray=$(cd "$dest" && find . -type f | grep -v -e "^\.${clap#"$dest"}/" -e "^\.${bundle#"$dest"}/" || true)
[ -z "$stray" ] || { echo "FAIL: installed outside the install folders:"; echo "$stray"; status=1; }
[ $status -eq 0 ] && echo "installed: ${clap#"$dest"} and ${bundle#"$dest"}"
exit $status
