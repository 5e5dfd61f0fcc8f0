#!/usr/bin/env bash
# scripts/install-packages against stand-ins for dpkg-query, apt-get and sudo on PATH (nothing
# is installed, no network): which dpkg states count as installed, that it waits with a message
# while another package manager holds a lock and gives up after its limit, and that other apt
# failures pass straight through.
# Usage: install_packages_check.sh <source dir>
set -uo pipefail
script=$1/scripts/install-packages
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"

# dpkg-query -W -f=... NAME: the status lines of NAME in $work/db ("name<TAB>status" lines).
cat >"$work/bin/dpkg-query" <<'STUB'
#!/usr/bin/env bash
name=${!#}
found=$(awk -F'\t' -v n="$name" '$1 == n { print $2 }' "$FAKE_DB")
[ -n "$found" ] || { echo "dpkg-query: no packages found matching $name" >&2; exit 1; }
printf '%s\n' "$found"
STUB
# apt-get: logs its command line; fails with a lock error while $work/locked counts down, and
# as apt does for a package it cannot find.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$FAKE_LOG"
n=$(cat "$FAKE_LOCKED" 2>/dev/null || echo 0)
if [ "$n" -gt 0 ]; then
  echo $((n - 1)) >"$FAKE_LOCKED"
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (unattended-upgr)" >&2
  echo "E: Unable to lock directory /var/lib/apt/lists/" >&2
  exit 100
fi
case " $* " in *" nosuchpkg "*) echo "E: Unable to locate package nosuchpkg" >&2; exit 100 ;; esac
exit 0
STUB
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

export FAKE_DB=$work/db FAKE_LOG=$work/log FAKE_LOCKED=$work/locked
printf '%s\t%s\n' \
  ok-installed 'install ok installed' \
  ok-held 'hold ok installed' \
  ok-triggers-pending 'install ok triggers-pending' \
  ok-triggers-awaited 'install ok triggers-awaited' \
  ok-second-arch 'install ok half-configured' ok-second-arch 'install ok installed' \
  no-half-configured 'install ok half-configured' \
  no-half-installed 'install reinstreq half-installed' \
  no-unpacked 'install ok unpacked' \
  no-config-files 'deinstall ok config-files' \
  no-not-installed 'unknown ok not-installed' >"$FAKE_DB"
present=(ok-installed ok-held ok-triggers-pending ok-triggers-awaited ok-second-arch)
absent=(no-half-configured no-half-installed no-unpacked no-config-files no-not-installed no-such-name)

status=0
fail() { echo "FAIL: $*"; status=1; }
# run NAME LOCKED_TRIES [env...] -- PACKAGES...: runs the script; its exit code in $rc, its
# stderr in $work/err, apt-get's command lines in $work/log.
run() {
  local locked=$1
  shift
  rm -f "$FAKE_LOG"
  : >"$FAKE_LOG"
  echo "$locked" >"$FAKE_LOCKED"
  rc=0
  env PATH="$work/bin:$PATH" QUORLE_APT_LOCK_POLL_S=0 "$@" bash "$script" "${packages[@]}" \
    >"$work/out" 2>"$work/err" || rc=$?
}

# Every present state: apt is not called at all.
packages=("${present[@]}")
run 0
[ $rc -eq 0 ] || fail "all present: exit $rc: $(cat "$work/err")"
[ ! -s "$FAKE_LOG" ] || fail "all present: apt-get was called: $(cat "$FAKE_LOG")"

# Every absent state, among present ones: exactly the absent ones are installed.
packages=("${present[@]}" "${absent[@]}")
run 0
[ $rc -eq 0 ] || fail "some absent: exit $rc: $(cat "$work/err")"
[ "$(head -n 1 "$FAKE_LOG")" = "update -q" ] || fail "some absent: no update first: $(cat "$FAKE_LOG")"
[ "$(sed -n 2p "$FAKE_LOG")" = "install -y -q --no-install-recommends ${absent[*]}" ] \
  || fail "some absent: installed: $(sed -n 2p "$FAKE_LOG")"

# A lock held for three tries: a waiting line naming the holder, then update and install run.
packages=(ok-installed no-unpacked)
run 3
[ $rc -eq 0 ] || fail "lock held for a while: exit $rc: $(cat "$work/err")"
grep -q '^install-packages: waiting for another package manager to finish (the lock is held by process 4242 (unattended-upgr))' \
  "$work/err" || fail "lock held for a while: no waiting line: $(cat "$work/err")"
[ "$(grep -c '^update' "$FAKE_LOG")" -eq 4 ] || fail "lock held for a while: update tries: $(cat "$FAKE_LOG")"
grep -q '^install .* no-unpacked$' "$FAKE_LOG" || fail "lock held for a while: not installed: $(cat "$FAKE_LOG")"
grep -q '^E: Could not get lock' "$work/err" && fail "lock held for a while: apt's lock errors shown after it got the lock"

# A lock held past the limit: apt's error, a line saying what to do, apt's exit code.
run 1000000 QUORLE_APT_LOCK_WAIT_S=0
[ $rc -eq 100 ] || fail "lock held past the limit: exit $rc"
grep -q '^E: Could not get lock' "$work/err" || fail "lock held past the limit: apt's error not shown"
grep -q '^install-packages: another package manager still holds the lock' "$work/err" \
  || fail "lock held past the limit: no closing line: $(cat "$work/err")"
grep -q '^install' "$FAKE_LOG" && fail "lock held past the limit: went on to install"

# Any other apt failure: no retry, apt's error and exit code.
packages=(nosuchpkg)
run 0
[ $rc -eq 100 ] || fail "unknown package: exit $rc"
[ "$(grep -c '^install' "$FAKE_LOG")" -eq 1 ] || fail "unknown package: tried again: $(cat "$FAKE_LOG")"
grep -q '^E: Unable to locate package nosuchpkg' "$work/err" || fail "unknown package: apt's error not shown"
grep -q 'waiting' "$work/err" && fail "unknown package: waited"

[ $status -eq 0 ] && echo "install-packages: present states, absent states, lock waits and other failures as expected"
exit $status
