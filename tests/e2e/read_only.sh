#!/usr/bin/env bash
# Files and a folder the player may not write, as a user other than root (root may write any
# file, so the run is made as nobody with setpriv when this runs as root). Each run must end with
# a report naming what could not be written, leave the high scores as they were, and leave every
# other file whole.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
as=()
if [ "$(id -u)" = 0 ]; then
  need setpriv
  as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  "${as[@]}" true 2>/dev/null || skip "setpriv cannot change the user here"
fi
chmod 755 "$work"
# The user must be able to run the program: a copy of it in the scratch folder.
cp "$driver" "$work/driver" && chmod 755 "$work/driver"
"$work/driver" setup "$work/ref" && "$work/driver" keep "$work/ref" "$work/versions" &&
  "$work/driver" play "$work/ref" "$work/versions" || fail "the run with every file writable failed"
chmod -R a+rX "$work/versions"

try() {
  local what=$1 named=$2 protect=$3
  local game=$work/game-$what
  "$work/driver" setup "$game"
  cp -p "$game/QUILLMAR.WIN" "$work/old-table"
  [ "${#as[@]}" = 0 ] || chown -R 65534:65534 "$game"
  eval "$protect"
  "${as[@]}" "$work/driver" play "$game" 2>"$work/err" </dev/null
  local status=$?
  chmod -R u+w "$game"
  [ "$status" = 1 ] || fail "$what: exit status $status, not a reported failure"
  grep -q "Permission denied" "$work/err" || fail "$what: report: $(cat "$work/err")"
  grep -q "$named" "$work/err" || fail "$what: the report does not name $named: $(cat "$work/err")"
  cmp -s "$game/QUILLMAR.WIN" "$work/old-table" || fail "$what: the high scores changed"
  "$work/driver" check "$game" "$work/versions" || fail "$what: a file is not whole"
  echo "$what: reported, nothing lost"
}

try read-only-table QUILLMAR.WIN 'chmod 444 "$game/QUILLMAR.WIN"'
try read-only-folder QUILLMAR.WIN 'chmod 555 "$game"'
try read-only-cursor QUILLMAR.CFG 'chmod 444 "$game/QUILLMAR.CFG"'
try read-only-order QUILLMAR.QUE 'chmod 444 "$game/QUILLMAR.QUE"'
try read-only-everything QUILLMAR.QUE 'chmod 444 "$game"/QUILLMAR.*; chmod 555 "$game"'
