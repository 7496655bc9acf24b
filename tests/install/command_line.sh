#!/usr/bin/env bash
# quillmar-install's command line and the real program at work: help and version, usage errors
# (status 2, on standard error, starting with the program's name), a failure (status 1), a
# folder set up and set up again, and a neighbour's planted links refused while nothing outside
# the folder changes. quillmar --help fits 80 columns too.
#
#   command_line.sh QUILLMAR-INSTALL SUPPLIED-DATA [QUILLMAR]
set -uo pipefail
install=$1 supplied=$2 game=${3:-}
source "$(dirname "$0")/../e2e/lib.sh"

expect() {  # expect STATUS DESCRIPTION COMMAND...: runs it, output in $work/out and $work/err
  local status=$1 what=$2
  shift 2
  "$@" >"$work/out" 2>"$work/err"
  local got=$?
  [ "$got" = "$status" ] || fail "$what: status $got, not $status ($(cat "$work/err"))"
}

expect 0 "--help" "$install" --help
[ -s "$work/out" ] && [ ! -s "$work/err" ] || fail "--help goes to standard output"
long=$(awk 'length > 80' "$work/out")
[ -z "$long" ] || fail "--help has lines past 80 columns: $long"
expect 0 "--version" "$install" --version
grep -qx 'quillmar-install [0-9][0-9.]*' "$work/out" || fail "--version says: $(cat "$work/out")"

for usage in "--bogus" "-x" "--shared" "one two" "--shared no-such-group-here $work/f"; do
  # shellcheck disable=SC2086
  expect 2 "quillmar-install $usage" "$install" --data "$supplied" $usage
  [ ! -s "$work/out" ] || fail "quillmar-install $usage wrote to standard output"
  head -n 1 "$work/err" | grep -q '^quillmar-install: ' ||
    fail "quillmar-install $usage: the error does not start with the name: $(cat "$work/err")"
done
expect 1 "a missing data folder" "$install" --data "$work/nowhere" "$work/f"
grep -q '^quillmar-install: .*QUILLMAR.SCR' "$work/err" || fail "no error naming the missing file"
[ ! -e "$work/f" ] || fail "a folder was made although nothing could be supplied"

# Set up, played in (the player's files changed), set up again: the player's files are kept.
expect 0 "a new folder" "$install" --data "$supplied" "$work/games/a"
grep -q '^Ready: ' "$work/out" || fail "no closing line: $(cat "$work/out")"
for file in QUILLMAR.SCR QUILLMAR.OPN QUILLMAR.CFG QUILLMAR.QUE; do
  [ -f "$work/games/a/$file" ] || fail "$file was not set up"
done
printf 'scores\r\n' >"$work/games/a/QUILLMAR.WIN"
printf '\007\000' >"$work/games/a/QUILLMAR.CFG"
expect 0 "the folder again" "$install" --quiet --data "$supplied" "$work/games/a"
[ ! -s "$work/out" ] || fail "--quiet said something"
[ "$(od -An -tx1 "$work/games/a/QUILLMAR.CFG" | tr -d ' ')" = 0700 ] || fail "the cursor was replaced"
grep -q scores "$work/games/a/QUILLMAR.WIN" || fail "the high scores were replaced"

# A neighbour who may write the folder links the names the tool writes (and the names its
# temporary copies once had) to files of the victim's; --reset writes every one of them.
mkdir "$work/victim" "$work/games/b"
for name in QUILLMAR.SCR QUILLMAR.OPN QUILLMAR.ANS quillmar.6 QUILLMAR.CFG QUILLMAR.QUE \
            QUILLMAR.WIN QUILLMAR.WRX; do
  for link in "$name" ".$name.new"; do
    echo "the victim's $link" >"$work/victim/$link"
    ln -s "$work/victim/$link" "$work/games/b/$link"
  done
done
( cd "$work/victim" && sha256sum -- * .??* >"$work/victim.sums" )
expect 1 "planted links" "$install" --reset --data "$supplied" "$work/games/b"
grep -q '^quillmar-install: .*link' "$work/err" || fail "the refusal does not name the link: $(cat "$work/err")"
( cd "$work/victim" && sha256sum --quiet -c "$work/victim.sums" ) || fail "a file outside the folder changed"
[ "$(ls -A "$work/victim" | wc -l)" = 16 ] || fail "a file was made outside the folder"

# Supplied files are copied whole or not at all: a bank past the size any supplied file has is
# refused before anything is made.
cp -r "$supplied" "$work/big"
truncate -s 17M "$work/big/QUILLMAR.ANS"
expect 1 "an oversized bank" "$install" --data "$work/big" "$work/games/c"
grep -q '^quillmar-install: .*QUILLMAR.ANS.*16 MiB' "$work/err" || fail "the refusal: $(cat "$work/err")"
[ ! -e "$work/games/c" ] || fail "a folder was made from an oversized bank"

# Another program keeps the folder's lock: the tool says that it waits, gives up after the bound
# and changes nothing.
if command -v flock >/dev/null 2>&1; then
  flock "$work/games/a" sh -c 'while [ ! -e "$0" ]; do sleep 0.05; done' "$work/let-go" &
  for ((i = 0; i < 300; i++)); do flock -n "$work/games/a" true || break; sleep 0.1; done
  began=$SECONDS
  expect 1 "a folder another program keeps locked" "$install" --reset --data "$supplied" \
    "$work/games/a"
  took=$((SECONDS - began))
  : >"$work/let-go"
  wait
  grep -q '^quillmar-install: waiting for another game to save in ' "$work/err" ||
    fail "no word of the wait: $(cat "$work/err")"
  grep -q '^quillmar-install: Cannot lock .*for 20 seconds' "$work/err" ||
    fail "the report: $(cat "$work/err")"
  [ "$took" -ge 19 ] || fail "gave up after $took seconds"
  grep -q scores "$work/games/a/QUILLMAR.WIN" || fail "the high scores were lost"
fi

# Output that cannot be written is a failure, not a text shown.
if [ -w /dev/full ]; then
  for program in "$install" $game; do
    for option in --help --version; do
      "$program" "$option" >/dev/full 2>"$work/err" &&
        fail "$(basename "$program") $option to a full disk reported success"
      grep -q "^$(basename "$program"): cannot write" "$work/err" ||
        fail "$(basename "$program") $option to a full disk: $(cat "$work/err")"
    done
  done
fi

if [ -n "$game" ]; then
  "$game" --help >"$work/out" 2>&1 || fail "quillmar --help failed"
  long=$(awk 'length > 80' "$work/out")
  [ -z "$long" ] || fail "quillmar --help has lines past 80 columns: $long"
fi
echo "quillmar-install: command line, set-up and planted links as expected"
