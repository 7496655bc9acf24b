#!/usr/bin/env bash
# A scripted run under valgrind's memcheck: one scored game, play again, a second game and the way
# out, with every file written. Any invalid access, use of an undefined value or definite leak
# fails.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
need valgrind
"$driver" setup "$work/game"
valgrind -q --error-exitcode=99 --leak-check=full --errors-for-leak-kinds=definite \
  "$driver" play "$work/game" 2>"$work/log" </dev/null
status=$?
[ "$status" = 0 ] || fail "valgrind: exit status $status: $(cat "$work/log")"
[ -s "$work/log" ] && fail "valgrind said: $(cat "$work/log")"
echo "valgrind: clean"
