#!/usr/bin/env bash
# The quillmar program itself, in a tmux session of 80 x 25, played through the shortest way to
# every write: the start shuffles (order, cursor), Esc at the first turn ends the game, and the
# players leave (cursor, high scores). In a run without faults strace logs the calls on the way to
# a write; then each of them is made to fail in turn. Each time the program must end with a
# report of the failure (exit status 1), and every file must be whole, old or new (the program
# shuffles by the time of day, so a new order is known by being whole: every question once).
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
program=$2
need tmux
need strace
strace -qq -o /dev/null true 2>/dev/null || skip "strace cannot trace processes here"
case $(uname -m) in
  x86_64) ppoll=271 ;;
  aarch64) ppoll=73 ;;
  *) skip "the number of ppoll on $(uname -m) is not known here" ;;
esac

socket=quillmar-e2e-$$
session() { tmux -L "$socket" -f /dev/null "$@"; }
on_exit='session kill-server 2>/dev/null'
limit=300  # tenths of a second to wait for any one screen: generous, the machine may be busy

# Whether the game sleeps until a key: blocked in ppoll without a timeout (its third argument a
# null pointer), which the terminal host does only in a wait for a key alone. A key typed earlier
# could be swept away by a prompt that empties the keyboard buffer as it begins.
waits_for_key() {
  local number fds count timeout rest
  read -r number fds count timeout rest <"/proc/$game_pid/syscall" 2>/dev/null || return 1
  [ "$number" = "$ppoll" ] && [ "$timeout" = "0x0" ]
}
ended() { [ -s "$work/status" ]; }
# Waits until the screen shows $1 and the game waits for a key, then presses key $2; returns false
# if the program ended first.
press_at() {
  local text=$1 key=$2 i
  for ((i = 0; i < limit * 2; i++)); do
    ended && return 1
    if session capture-pane -p 2>/dev/null | grep -q -- "$text" && waits_for_key; then
      session send-keys "$key" 2>/dev/null
      return 0
    fi
    sleep 0.05
  done
  fail "$what: no \"$text\" waiting for a key: $(session capture-pane -p)"
}

# Plays the short way in `folder` under strace with the further arguments; the exit status goes to
# $work/status, the report to $work/err.
play() {
  local folder=$1 i
  shift
  rm -f "$work/status" "$work/err" "$work/pid"
  session kill-server 2>/dev/null
  session new-session -d -x 80 -y 25 -e QUILLMAR_DIR="$folder" -e QUILLMAR_AUDIO=off \
    "echo \$\$ >'$work/pid'; strace -qq -y $* '$program' P:JO 2>'$work/err'; echo \$? >'$work/status'"
  game_pid=""
  local shell_pid tracer
  for ((i = 0; i < limit; i++)); do
    shell_pid=$(cat "$work/pid" 2>/dev/null)
    tracer=${shell_pid:+$(pgrep -P "$shell_pid")}
    game_pid=${tracer:+$(pgrep -P "$tracer")}
    [ -n "$game_pid" ] && break
    sleep 0.1
  done
  [ -n "$game_pid" ] || ended || fail "$what: the program did not start"
  press_at "OOOOOOOOOO" Space &&
    press_at "Do you want the sound on" n &&
    press_at "JO, hit any key to start spinner" Escape &&
    press_at "Exit to DOS" y &&
    press_at "Thanks for Playing" Space
  for ((i = 0; i < limit; i++)); do
    ended && break
    sleep 0.1
  done
  ended || fail "$what: the program did not end: $(session capture-pane -p)"
}

game=$work/game
what="the run without faults"
"$driver" setup "$game" && "$driver" keep "$game" "$work/versions" || fail "no game folder"
play "$game" -o "'$work/trace'" -e trace=openat,pwrite64,fsync,close,rename,unlink,flock
[ "$(cat "$work/status")" = 0 ] || fail "$what: exit status $(cat "$work/status"): $(cat "$work/err")"
"$driver" keep "$game" "$work/versions"
write_calls "$work/trace" "$game" >"$work/points"
for c in openat pwrite64 fsync close rename; do
  grep -q "^$c " "$work/points" || fail "no $c on the way to a write was traced"
done

injected=0
while read -r call n; do
  for error in ENOSPC EIO; do
    what="$call number $n failing with $error"
    # The opens are traced too, so that the run can be seen to have reached the same step by the
    # same calls: a call of the terminal or the libraries on the way may now and then come in
    # between, and the fault then lands on a read's close, which rightly goes unreported. Such a
    # run is played again.
    for attempt in 1 2 3; do
      rm -rf "$game"
      "$driver" setup "$game"
      play "$game" -o "'$work/t'" -e trace="openat,$call" -e inject="$call:error=$error:when=$n" \
        </dev/null
      grep -q "(INJECTED)" "$work/t" || fail "$what: the fault did not land"
      # An open made to fail returns no descriptor; it is numbered as the open it stands for.
      sed -E '/^openat.*\(INJECTED\)/ s/= -1 [A-Z]+ (\([^)]*\) )?\(INJECTED\)/= 999 (INJECTED)/' "$work/t" \
        >"$work/t.steps"
      write_calls "$work/t.steps" "$game" | grep -qx "$call $n" && break
      [ "$attempt" = 3 ] && fail "$what: three runs took other calls on the way to the step"
    done
    status=$(cat "$work/status")
    [ "$status" = 1 ] || fail "$what: exit status $status, not a reported failure"
    grep -q "^quillmar: " "$work/err" || fail "$what: no report: $(cat "$work/err")"
    "$driver" check "$game" "$work/versions" || fail "$what: a file is not whole"
    injected=$((injected + 1))
  done
done <"$work/points"
echo "faults injected into the quillmar program: $injected ($(wc -l <"$work/points") calls," \
  "ENOSPC and EIO each)"
