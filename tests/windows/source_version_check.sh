#!/usr/bin/env bash
# Checks scripts/debian-source-version, which chooses the drawing libraries' source versions for
# the Windows build, on index records written here (the shape `apt-cache showsrc` prints): the
# pinned version while it is listed, else the newest listed in Debian's ordering, said on
# standard error; a package the index lacks fails.
#   source_version_check.sh SCRIPT
set -euo pipefail
script=$1
status=0
err_file=$(mktemp)
trap 'rm -f "$err_file"' EXIT

# Two records of libpng1.6 (as with two suites in the source list), one of freetype, and one of
# a source package that builds a binary named "cairo-dev" with cairo's pinned version.
index='Package: libpng1.6
Binary: libpng16-16, libpng-dev
Version: 1.6.39-2+deb12u9
Package-List:
 libpng16-16 deb libs optional arch=any
Checksums-Sha256:
 0000000000000000000000000000000000000000000000000000000000000000 2292 libpng1.6_1.6.39-2+deb12u9.dsc
Directory: pool/main/libp/libpng1.6

Package: libpng1.6
Binary: libpng16-16, libpng-dev
Version: 1.6.39-2+deb12u10
Directory: pool/main/libp/libpng1.6

Package: freetype
Binary: libfreetype6
Version: 1:2.10.0-1
Directory: pool/main/f/freetype

Package: freetype
Binary: libfreetype6
Version: 2.12.1+dfsg-5+deb12u5
Directory: pool/main/f/freetype

Package: cairo-compat
Binary: cairo-dev
Version: 1.16.0-7
Directory: pool/main/c/cairo-compat
'

# pins | expected output | expected note on standard error ("" for none) | expected exit status
cases=(
  "libpng1.6=1.6.39-2+deb12u9|libpng1.6 1.6.39-2+deb12u9||0"
  # deb12u10 is newer than deb12u9, though it sorts before it as text.
  "libpng1.6=1.6.39-2+deb12u5|libpng1.6 1.6.39-2+deb12u10|libpng1.6: pinned 1.6.39-2+deb12u5 is not in the archive; using 1.6.39-2+deb12u10|0"
  # A pinned version that is only the start of a listed one is not listed.
  "libpng1.6=1.6.39-2+deb12u1|libpng1.6 1.6.39-2+deb12u10|libpng1.6: pinned 1.6.39-2+deb12u1 is not in the archive; using 1.6.39-2+deb12u10|0"
  # An epoch outranks the rest of the version.
  "freetype=2.12.1+dfsg-5+deb12u4|freetype 1:2.10.0-1|freetype: pinned 2.12.1+dfsg-5+deb12u4 is not in the archive; using 1:2.10.0-1|0"
  "cairo=1.16.0-7||lists no package cairo|1"
  "freetype=1:2.10.0-1 libpng1.6=1.6.39-2+deb12u10|freetype 1:2.10.0-1
libpng1.6 1.6.39-2+deb12u10||0"
)
for c in "${cases[@]}"; do
  IFS='|' read -r -d '' pins expected note expected_status <<<"$c" || true
  expected_status=${expected_status%$'\n'}
  read -ra args <<<"$pins"
  actual_status=0
  actual=$("$script" "${args[@]}" <<<"$index" 2>"$err_file") || actual_status=$?
  err=$(cat "$err_file")
  if [ "$actual" != "$expected" ] || [ "$actual_status" != "$expected_status" ]; then
    echo "FAIL: $pins: printed '$actual' (exit $actual_status), expected '$expected' (exit $expected_status)"
    status=1
  fi
  if { [ -n "$note" ] && ! grep -qF -- "$note" <<<"$err"; } || { [ -z "$note" ] && [ -n "$err" ]; }; then
    echo "FAIL: $pins: said '$err', expected '${note:-nothing}'"
    status=1
  fi
done
[ $status -eq 0 ] && echo "Debian source versions: OK"
exit $status
