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

if [ -n "$game" ]; then
  "$game" --help >"$work/out" 2>&1 || fail "quillmar --help failed"
  long=$(awk 'length > 80' "$work/out")
  [ -z "$long" ] || fail "quillmar --help has lines past 80 columns: $long"
fi
echo "quillmar-install: command line, set-up and planted links as expected"
