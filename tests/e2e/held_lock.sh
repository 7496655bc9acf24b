#!/usr/bin/env bash
# A neighbour holds the game folder's lock (flock on the folder, as another user when this runs as
# root) while the quillmar program, in a tmux session of 80 x 25, wants to save: the shuffle at
# the start, the high scores when the player plays again, the cursor when the player leaves. The
# screen must say that the game waits; Esc and SIGTERM must end the wait, and so must the bound,
# each with the files as they were; a holder that lets go lets the game save and play on.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
program=$2
need tmux
need flock
case $(uname -m) in
  x86_64) ppoll=271 ;;
  aarch64) ppoll=73 ;;
  *) skip "the number of ppoll on $(uname -m) is not known here" ;;
esac

socket=quillmar-e2e-lock-$$
session() { tmux -L "$socket" -f /dev/null "$@"; }
on_exit='session kill-server 2>/dev/null; : >"$work/let-go"'
limit=300  # tenths of a second to wait for any one screen: generous, the machine may be busy
notice="Waiting for another game to save in this folder"

neighbour=()
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && ! getent passwd 61553 >/dev/null; then
  neighbour=(setpriv --reuid=61553 --regid=61553 --clear-groups)
fi
chmod 0755 "$work"
game=$work/game

# The neighbour takes the folder's lock and keeps it until let_go.
hold() {
  local i
  rm -f "$work/let-go"
  "${neighbour[@]}" flock "$game" sh -c 'while [ ! -e "$0" ]; do sleep 0.05; done' \
    "$work/let-go" &
  for ((i = 0; i < limit; i++)); do
    flock -n "$game" true || return 0
    sleep 0.1
  done
  fail "the neighbour did not take the lock"
}
let_go() {
  : >"$work/let-go"
  wait
}

ended() { [ -s "$work/status" ]; }
screen() { session capture-pane -p 2>/dev/null; }
# Whether the game sleeps until a key: blocked in ppoll without a timeout.
waits_for_key() {
  local number fds count timeout rest
  read -r number fds count timeout rest <"/proc/$game_pid/syscall" 2>/dev/null || return 1
  [ "$number" = "$ppoll" ] && [ "$timeout" = "0x0" ]
}
# Waits until the screen shows $1 (a grep pattern).
wait_for() {
  local i
  for ((i = 0; i < limit * 2; i++)); do
    screen | grep -q -- "$1" && return 0
    ended && fail "$what: the program ended before \"$1\": $(cat "$work/err")"
    sleep 0.05
  done
  fail "$what: no \"$1\" on the screen: $(screen)"
}
# Waits until the screen shows $1 and the game waits for a key, then presses key $2.
press_at() {
  local i
  for ((i = 0; i < limit * 2; i++)); do
    if screen | grep -q -- "$1" && waits_for_key; then
      session send-keys "$2"
      return 0
    fi
    ended && fail "$what: the program ended before \"$1\": $(cat "$work/err")"
    sleep 0.05
  done
  fail "$what: no \"$1\" waiting for a key: $(screen)"
}
wait_end() {
  local i
  for ((i = 0; i < limit * 2; i++)); do
    ended && return 0
    sleep 0.05
  done
  fail "$what: the program did not end: $(screen)"
}

# A fresh folder whose first start shuffles, and the game started in it (at the title).
start() {
  rm -rf "$game" "$work/status" "$work/err" "$work/pid"
  "$driver" setup "$game" || fail "no game folder"
  chmod -R a+rX "$game"
  cp -r "$game" "$work/before"
  session kill-server 2>/dev/null
  session new-session -d -x 80 -y 25 -e QUILLMAR_DIR="$game" -e QUILLMAR_AUDIO=off \
    "echo \$\$ >'$work/pid'; '$program' P:JO 2>'$work/err'; echo \$? >'$work/status'"
  local i shell_pid
  game_pid=""
  for ((i = 0; i < limit; i++)); do
    shell_pid=$(cat "$work/pid" 2>/dev/null)
    game_pid=${shell_pid:+$(pgrep -P "$shell_pid")}
    [ -n "$game_pid" ] && break
    sleep 0.1
  done
  [ -n "$game_pid" ] || fail "$what: the program did not start"
}
unchanged() {
  local file
  for file in QUILLMAR.CFG QUILLMAR.QUE QUILLMAR.WIN; do
    cmp -s "$game/$file" "$work/before/$file" || fail "$what: $file changed"
  done
  rm -rf "$work/before"
}
status_is() {
  [ "$(cat "$work/status")" = "$1" ] ||
    fail "$what: exit status $(cat "$work/status"), not $1: $(cat "$work/err")"
}

what="Esc at the start's wait"
start
hold
press_at "OOOOOOOOOO" Space
wait_for "$notice"
session send-keys Escape
wait_end
let_go
status_is 1
grep -q "^quillmar: Cannot lock .*given up" "$work/err" || fail "$what: the report: $(cat "$work/err")"
unchanged
echo "$what: the run ends, nothing written"

what="SIGTERM at the start's wait"
start
hold
press_at "OOOOOOOOOO" Space
wait_for "$notice"
kill -TERM "$game_pid"
wait_end
let_go
status_is 143
unchanged
echo "$what: the run ends, nothing written"

what="a neighbour who keeps the lock"
start
hold
press_at "OOOOOOOOOO" Space
wait_for "$notice"
began=$SECONDS
wait_end
took=$((SECONDS - began))
let_go
status_is 1
grep -q "^quillmar: Cannot lock .*for 20 seconds" "$work/err" ||
  fail "$what: the report: $(cat "$work/err")"
[ "$took" -ge 15 ] || fail "$what: given up after $took seconds"
unchanged
echo "$what: given up after about $took seconds of the notice, nothing written"

what="a neighbour who lets go"
start
hold
press_at "OOOOOOOOOO" Space
wait_for "$notice"
let_go
press_at "Do you want the sound on" n
press_at "JO, hit any key to start spinner" Space
wait_for "Hit any key to stop spinner"
sleep 0.5  # past the prompt's beep, which throws away keys typed during it
session send-keys Space
wait_for "Question [0-9]* first line"
number=$(screen | sed -n 's/.*Question \([0-9]*\) first line.*/\1/p' | head -1)
# The right answer (the question names it), once the bar stands and the game's Caps Lock is on.
sleep 1
session send-keys "$(echo abcd | cut -c$(((number - 1) % 4 + 1)))"
press_at "JO, hit any key to start spinner" Escape
cp "$game/QUILLMAR.WIN" "$work/table-before"
hold
press_at "Play again (Y/N)" y
wait_for "$notice"
cmp -s "$game/QUILLMAR.WIN" "$work/table-before" || fail "$what: the table changed under the lock"
let_go
press_at "JO, hit any key to start spinner" Escape
grep -q "^JO"$'\r'"\$" "$game/QUILLMAR.WIN" || fail "$what: the score was not saved after the wait"
cp "$game/QUILLMAR.CFG" "$work/cursor-before"
hold
press_at "Exit to DOS" y
wait_for "$notice"
session send-keys Escape
wait_end
let_go
status_is 1
cmp -s "$game/QUILLMAR.CFG" "$work/cursor-before" || fail "$what: the cursor changed"
echo "$what: the start and the scores saved after the wait; Esc at the cursor's ends the run"
