#!/usr/bin/env bash
# A folder shared by two players of one group, each a user other than root, the second with a
# umask that keeps everything to himself: after each of them has saved a score, the table keeps the
# mode and the group it had, and the other player can still save. Needs root (to become the two
# users with setpriv); skipped otherwise.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
[ "$(id -u)" = 0 ] || skip "needs root to play as two users"
need setpriv
group=64990
ann=(setpriv --reuid=64991 --regid=$group --clear-groups)
bob=(setpriv --reuid=64992 --regid=$group --clear-groups)
"${ann[@]}" true 2>/dev/null || skip "setpriv cannot change the user here"
chmod 755 "$work"
cp "$driver" "$work/driver" && chmod 755 "$work/driver"
game=$work/game
"$work/driver" setup "$game"
chgrp -R $group "$game" && chmod 2775 "$game" && chmod 664 "$game"/QUILLMAR.*
chmod 660 "$game/QUILLMAR.WIN"

expect_kept() {
  local after=$1
  local mode group_now
  mode=$(stat -c %a "$game/QUILLMAR.WIN")
  group_now=$(stat -c %g "$game/QUILLMAR.WIN")
  [ "$mode" = 660 ] || fail "after $after: the table's mode is $mode, not 660"
  [ "$group_now" = $group ] || fail "after $after: the table's group is $group_now, not $group"
}

"${ann[@]}" "$work/driver" play-as "$game" ANN 2 2>"$work/err" || fail "ann: $(cat "$work/err")"
expect_kept ann
"${bob[@]}" sh -c 'umask 077 && exec "$0" play-as "$1" BOB 3' "$work/driver" "$game" \
  2>"$work/err" || fail "bob: $(cat "$work/err")"
expect_kept bob
"${ann[@]}" "$work/driver" play-as "$game" ANN 4 2>"$work/err" ||
  fail "ann after bob: $(cat "$work/err")"
expect_kept "ann after bob"
for name in ANN BOB; do
  grep -q "^$name"$'\r'"\$" "$game/QUILLMAR.WIN" || fail "the table lacks $name"
done
echo "two players of one group: mode 660 and group $group kept, both entries there"
