#!/usr/bin/env bash
# Two, four and eight games of one folder ending together, 50 times each: every game saves its
# player's score while the others save theirs, with the sync of the table's temporary file made
# slow so that the saves overlap. Game k scores 100 points a turn for k turns, so every score is
# different and the table the saves must give is the one they give one after another. Every run
# must end well, no temporary file may stay behind, and the table must be exactly that one: no
# entry lost, nothing torn.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
rounds=${QUILLMAR_ROUNDS:-50}
sync_ms=${QUILLMAR_SYNC_MS:-20}

# A lock another program holds is waited for, never skipped: the game says that it waits, and
# saves its entry once the holder lets go.
if command -v flock >/dev/null 2>&1; then
  game=$work/held
  "$driver" setup "$game"
  cp "$game/QUILLMAR.WIN" "$work/table-before"
  flock "$game" sh -c 'echo held >"$0"; while [ ! -e "$1" ]; do sleep 0.05; done' \
    "$work/held-now" "$work/let-go" &
  holder=$!
  for ((i = 0; i < 400; i++)); do [ -e "$work/held-now" ] && break; sleep 0.05; done
  "$driver" play-as "$game" WAITER 1 2>"$work/err-waiter" &
  waiter=$!
  # Until the game says that it waits (generous limit): it has reached its first locked save.
  for ((i = 0; i < 400; i++)); do
    grep -q "waiting for another game to save" "$work/err-waiter" && break
    kill -0 "$waiter" 2>/dev/null || break
    sleep 0.05
  done
  grep -q "waiting for another game to save" "$work/err-waiter" ||
    fail "the game did not wait for the lock: $(cat "$work/err-waiter")"
  cmp -s "$game/QUILLMAR.WIN" "$work/table-before" || fail "the table changed under the lock"
  : >"$work/let-go"
  wait "$holder"
  wait "$waiter" || fail "the game that waited ended with status $?: $(cat "$work/err-waiter")"
  grep -q "^WAITER"$'\r'"\$" "$game/QUILLMAR.WIN" || fail "the game that waited lost its entry"
  echo "a held lock: waited for, then the entry saved"
fi

for games in 2 4 8; do
  # The table the saves give when they come one after another.
  ref=$work/ref-$games
  "$driver" setup "$ref"
  for ((k = 1; k <= games; k++)); do
    "$driver" play-as "$ref" "P$k" "$k" || fail "$games games: game $k alone did not end well"
  done
  for ((k = 1; k <= games && k <= 5; k++)); do
    grep -q "^P$((games + 1 - k))"$'\r'"\$" "$ref/QUILLMAR.WIN" ||
      fail "$games games: the table played in turn lacks P$((games + 1 - k))"
  done
  for ((round = 1; round <= rounds; round++)); do
    game=$work/game
    rm -rf "$game"
    "$driver" setup "$game"
    pids=()
    for ((k = 1; k <= games; k++)); do
      "$driver" play-as "$game" "P$k" "$k" "$sync_ms" 2>"$work/err-$k" &
      pids+=($!)
    done
    for ((k = 1; k <= games; k++)); do
      wait "${pids[k - 1]}" ||
        fail "$games games, round $round: game $k ended with status $?: $(cat "$work/err-$k")"
    done
    left=$(find "$game" -name 'QUILLMAR.WIN.tmp*' | wc -l)
    [ "$left" = 0 ] || fail "$games games, round $round: $left temporary files left behind"
    cmp -s "$game/QUILLMAR.WIN" "$ref/QUILLMAR.WIN" ||
      fail "$games games, round $round: the table lost an entry:"$'\n'"$(cat "$game/QUILLMAR.WIN")"
  done
  echo "$games games saving at once, $rounds times: every entry kept"
done
