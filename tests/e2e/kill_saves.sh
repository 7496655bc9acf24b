#!/usr/bin/env bash
# kill -9 at random moments while the high scores are saved over and over: a helper saves a new
# best score again and again, and is killed a random time after its first save, 500 times in all.
# After each kill the table must be whole, and must hold the last save the helper finished or the
# one it was making when it died: never a mix, never an older table.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
kills=${QUILLMAR_KILLS:-500}
game=$work/game
mkdir "$game"
last=0
saves=0
mid_write=0     # kills that left the temporary table behind
after_rename=0  # kills after the new table was in place but before the helper said so
for ((i = 1; i <= kills; i++)); do
  : >"$work/log"
  "$driver" save-loop "$game" >>"$work/log" 2>"$work/err" &
  pid=$!
  # Until its first save (a generous limit), so that the kill falls among the saves.
  for ((t = 0; t < 4000; t++)); do
    [ -s "$work/log" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.005
  done
  sleep "0.0$((RANDOM % 10))$((RANDOM % 10))"
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  status=$?
  [ "$status" = 137 ] || fail "kill $i: the helper ended by itself (status $status): $(cat "$work/err")"
  done_now=$(wc -l <"$work/log")
  [ "$done_now" -gt 0 ] || fail "kill $i: no save was made"
  saves=$((saves + done_now))
  finished=$(tail -n1 "$work/log" | awk '{print $2}')
  last=$("$driver" check-table "$game" "$finished") || fail "kill $i: the table is not whole"
  compgen -G "$game/QUILLMAR.WIN.tmp-*" >/dev/null && mid_write=$((mid_write + 1))
  [ "$last" -gt "$finished" ] && after_rename=$((after_rename + 1))
  # Scores are 16-bit: start a new table before they run out.
  if [ "$last" -gt 30000 ]; then
    rm -f "$game"/QUILLMAR.WIN*
    last=0
  fi
done
echo "kill -9 runs: $kills, saves finished: $saves; killed while writing the new table:" \
  "$mid_write, after putting it in place: $after_rename"
