#!/usr/bin/env bash
# Where the install puts every file, run into scratch folders:
#  1. `cmake --install <build> --prefix P` (under a DESTDIR, so that nothing can reach the real
#     file system): exactly the plug-in, the VST3 bundle, the licence and the notices, in the
#     build's install folders under P, and nothing outside P. An absolute install folder in the
#     build's cache, which the prefix does not move, fails here.
#  2. scripts/install-user with a scratch HOME: the same files in ~/.clap and ~/.vst3, an older
#     bundle's stray file gone, and the build folder's cache and install manifest untouched.
# Usage: install_check.sh <cmake> <build dir> <source dir> <clap install dir> <vst3 install dir>
set -euo pipefail
cmake=$1 build=$2 source=$3 clap_dir=$4 vst3_dir=$5
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "FAIL: $*"; status=1; }

for dir in "$clap_dir" "$vst3_dir"; do
  case $dir in /*) fail "the install folder $dir is absolute: cmake --install --prefix does not move it" ;; esac
done
[ $status -eq 0 ] || exit 1

# The files of an install, relative to a folder for Quorle.clap (clap/) and one for the bundle's
# folder (vst3/).
expected() {
  printf '%s\n' clap/Quorle.clap clap/Quorle-LICENSE.txt clap/Quorle-THIRD-PARTY-NOTICES.txt \
    vst3/Quorle.vst3/Contents/x86_64-linux/Quorle.so vst3/Quorle.vst3/Contents/moduleinfo.json \
    vst3/Quorle.vst3/Contents/Resources/moduleinfo.json vst3/Quorle.vst3/Contents/Resources/LICENSE \
    vst3/Quorle.vst3/Contents/Resources/THIRD-PARTY-NOTICES.txt | sort
}
# landed ROOT CLAP VST3: every file under ROOT, with the folders CLAP and VST3 (relative to ROOT)
# written as clap/ and vst3/ and anything else as it is.
landed() {
  (cd "$1" && find . -type f -printf '%P\n') | sed -e "s#^$2/#clap/#" -e "s#^$3/#vst3/#" | sort
}
# contents CLAP_FOLDER BUNDLE: the plug-in, the licence and the notices are the build's.
contents() {
  cmp -s "$1/Quorle.clap" "$build/Quorle.clap" || fail "$1/Quorle.clap is not the built plug-in"
  cmp -s "$1/Quorle.clap" "$2/Contents/x86_64-linux/Quorle.so" || fail "the bundle holds another binary than Quorle.clap"
  for f in "$1/Quorle-LICENSE.txt" "$2/Contents/Resources/LICENSE"; do
    cmp -s "$f" "$source/LICENSE" || fail "${f#"$work"} is not LICENSE"
  done
  for f in "$1/Quorle-THIRD-PARTY-NOTICES.txt" "$2/Contents/Resources/THIRD-PARTY-NOTICES.txt"; do
    cmp -s "$f" "$source/THIRD-PARTY-NOTICES.txt" || fail "${f#"$work"} is not THIRD-PARTY-NOTICES.txt"
  done
}

# 1. Under a prefix.
prefix=$work/prefix
DESTDIR=$work/dest "$cmake" --install "$build" --prefix "$prefix" >/dev/null
root=$work/dest$prefix
outside=$(cd "$work/dest" && find . -type f -printf '%P\n' | grep -v "^${prefix#/}/" || true)
[ -z "$outside" ] || fail "installed outside the prefix: $outside"
if [ -d "$root" ]; then
  if diff <(expected) <(landed "$root" "$clap_dir" "$vst3_dir") >"$work/diff"; then
    contents "$root/$clap_dir" "$root/$vst3_dir/Quorle.vst3"
  else
    fail "installed under the prefix, against the expected files (<):"$'\n'"$(cat "$work/diff")"
  fi
else
  fail "nothing installed under the prefix"
fi
grep -q 'GNU GENERAL PUBLIC LICENSE' "$source/LICENSE" || fail "LICENSE is not the GPL"
for name in cairo pixman FreeType HarfBuzz libpng zlib 'GCC RUNTIME LIBRARY EXCEPTION' winpthreads \
            nlohmann 'Geist' 'Phosphor' 'VST3_SDK'; do
  grep -q "$name" "$source/THIRD-PARTY-NOTICES.txt" || fail "the notices do not name $name"
done

# 2. For the user. The install above wrote the build's install_manifest.txt.
home=$work/home
mkdir -p "$home/.vst3/Quorle.vst3/Contents/x86_64-linux"
echo old >"$home/.vst3/Quorle.vst3/Contents/x86_64-linux/Quorle-old.so"
cache=$(sha256sum <"$build/CMakeCache.txt")
manifest=$(sha256sum <"$build/install_manifest.txt")
HOME=$home bash "$source/scripts/install-user" "$build" >/dev/null
if diff <(expected) <(landed "$home" .clap .vst3) >"$work/diff"; then
  contents "$home/.clap" "$home/.vst3/Quorle.vst3"
else
  fail "installed for the user, against the expected files (<):"$'\n'"$(cat "$work/diff")"
fi
[ "$(sha256sum <"$build/CMakeCache.txt")" = "$cache" ] || fail "the user install changed the build's cache"
[ "$(sha256sum <"$build/install_manifest.txt")" = "$manifest" ] || fail "the user install rewrote install_manifest.txt"

[ $status -eq 0 ] && echo "installed under the prefix ($clap_dir, $vst3_dir) and for the user (~/.clap, ~/.vst3)"
exit $status
