#!/usr/bin/env bash
# Every system call a scripted run makes to write its files (an open for writing, write, sync,
# close, rename, unlink) is made to fail in turn by strace, with ENOSPC and with EIO. Each time the
# run must end with a report of the failure, and each written file must be one of the whole
# states it passes through in a run without faults: never part old and part new.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
need strace
strace -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace processes here"

"$driver" setup "$work/ref" && "$driver" play "$work/ref" "$work/versions" ||
  fail "the run without faults did not end well"

game=$work/game
calls=openat,pwrite64,fsync,close,rename,unlink,flock

"$driver" setup "$game"
strace -qq -y -o "$work/trace" -e trace=$calls "$driver" play "$game" ||
  fail "the traced run without faults did not end well"

write_calls "$work/trace" "$game" >"$work/points"
[ -s "$work/points" ] || fail "no write was traced"
for c in openat pwrite64 fsync close rename; do
  grep -q "^$c " "$work/points" || fail "no $c on the way to a write was traced"
done

injected=0
while read -r call n; do
  for error in ENOSPC EIO; do
    what="$call number $n failing with $error"
    rm -rf "$game"
    "$driver" setup "$game"
    strace -qq -y -o "$work/t" -e trace="$call" -e inject="$call:error=$error:when=$n" \
      "$driver" play "$game" 2>"$work/err" </dev/null
    status=$?
    grep -q "(INJECTED)" "$work/t" || fail "$what: the fault did not land"
    [ "$status" = 1 ] || fail "$what: exit status $status, not a reported failure"
    grep -q "^quillmar: " "$work/err" || fail "$what: no report: $(cat "$work/err")"
    "$driver" check "$game" "$work/versions" || fail "$what: a file is not whole"
    injected=$((injected + 1))
  done
done <"$work/points"
echo "faults injected: $injected ($(wc -l <"$work/points") calls, ENOSPC and EIO each)"
