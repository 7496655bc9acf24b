#!/usr/bin/env bash
# A folder a family shares: one member sets it up with quillmar-install --shared, then two members
# (two users of one group, each with the usual umask 022) play in turn and save high scores. Both
# saves must land, the files must stay the group's to write, and the other member can set the
# folder up again. After a member deletes the table, the next member's game makes a new one that
# a third member can save to; a hard link a member plants in the folder is refused by the
# installer run as root, and the file it leads to stays as it was. Needs root for setpriv to become
# the two users; skips (77) otherwise.
#
#   shared_folder.sh QUILLMAR-INSTALL QUILLMAR-SCRIPTED SUPPLIED-DATA
set -euo pipefail
install=$1 scripted=$2 supplied=$3
source "$(dirname "$0")/../e2e/lib.sh"

[ "$(id -u)" = 0 ] || skip "setpriv needs root to play as two users"
need setpriv
# Numbers no account uses: setpriv needs no entry in the user database.
group=61550 first=61551 second=61552 third=61553
for id in $group $first $second $third; do
  ! getent group "$id" >/dev/null && ! getent passwd "$id" >/dev/null || skip "id $id is in use"
done
as() {  # as UID COMMAND...: a member of the group, its own primary group, umask 022
  local uid=$1
  shift
  (cd / && umask 022 && setpriv --reuid="$uid" --regid="$uid" --groups="$group" "$@")
}

chmod 0755 "$work"
mkdir "$work/family"
chown "$first" "$work/family"
folder=$work/family/quillmar
for program in "$install" "$scripted"; do
  # The programs must be reachable by the two users (a build folder under /root is not).
  cp "$program" "$work/"
done
cp -r "$supplied" "$work/supplied"
chmod -R a+rX "$work/supplied" "$work/$(basename "$install")" "$work/$(basename "$scripted")"
install=$work/$(basename "$install")
scripted=$work/$(basename "$scripted")

as "$first" "$install" --quiet --shared "$group" --data "$work/supplied" "$folder" ||
  fail "quillmar-install --shared failed"
[ "$(stat -c '%a %g' "$folder")" = "2770 $group" ] ||
  fail "the folder is $(stat -c '%a %g' "$folder"), not setgid for the group"
files="QUILLMAR.SCR QUILLMAR.OPN QUILLMAR.CFG QUILLMAR.QUE QUILLMAR.WIN QUILLMAR.WRX"
[ ! -e "$work/supplied/QUILLMAR.ANS" ] || files="$files QUILLMAR.ANS"
for file in $files; do
  [ "$(stat -c '%a %g' "$folder/$file")" = "660 $group" ] ||
    fail "$file is $(stat -c '%a %g' "$folder/$file"), not the group's to write"
done

# A bank whose questions name their answers and a table of five, so that each game scores.
as "$first" "$scripted" setup "$folder" fresh || fail "the scripted set-up failed"
before=$(grep -c '^JO' "$folder/QUILLMAR.WIN" || true)

as "$first" "$scripted" play "$folder" || fail "the first member's game failed"
after_first=$(grep -c '^JO' "$folder/QUILLMAR.WIN" || true)
[ "$after_first" -gt "$before" ] || fail "the first member's scores were not saved"

as "$second" "$scripted" play "$folder" || fail "the second member's game failed (a file it may not write?)"
after_second=$(grep -c '^JO' "$folder/QUILLMAR.WIN" || true)
[ "$after_second" -gt "$after_first" ] || fail "the second member's scores were not saved"
[ "$(stat -c '%a %g' "$folder/QUILLMAR.WIN")" = "660 $group" ] ||
  fail "after two saves QUILLMAR.WIN is $(stat -c '%a %g' "$folder/QUILLMAR.WIN")"
# After an upgrade the other member sets the folder up again: nothing of the first member's may
# need changing, and the scores stay.
as "$second" "$install" --quiet --shared "$group" --data "$work/supplied" "$folder" ||
  fail "the second member could not set the shared folder up again"
[ "$(grep -c '^JO' "$folder/QUILLMAR.WIN" || true)" = "$after_second" ] ||
  fail "setting the folder up again lost high scores"
echo "both members saved: $after_first then $after_second of the table's entries are theirs"

# A member starts the table afresh (as the manual allows); the next member's game makes it anew,
# the group's to write whatever that member's umask, and a third member saves after it.
as "$first" "$scripted" setup "$folder" fresh || fail "the scripted set-up failed"
as "$first" rm "$folder/QUILLMAR.WIN"
as "$second" "$scripted" play "$folder" || fail "the game after the table was deleted failed"
[ "$(stat -c '%a %g' "$folder/QUILLMAR.WIN")" = "664 $group" ] ||
  fail "the new QUILLMAR.WIN is $(stat -c '%a %g' "$folder/QUILLMAR.WIN"), not the group's to write"
as "$third" "$scripted" play "$folder" || fail "the third member's game failed (a file it may not write?)"
[ "$(grep -c '^JO' "$folder/QUILLMAR.WIN" || true)" -ge 2 ] ||
  fail "the third member's scores were not saved"
echo "the table deleted: made anew for the group, and a third member saved to it"

# A member links a file of theirs outside the folder in place of QUILLMAR.CFG; quillmar-install
# --shared run again as root must not change that file's group or mode through the link.
as "$first" sh -c "echo mine >'$work/family/outside' && chmod 0600 '$work/family/outside'"
as "$first" rm "$folder/QUILLMAR.CFG"
as "$first" ln "$work/family/outside" "$folder/QUILLMAR.CFG"
before=$(stat -c '%a %u %g' "$work/family/outside")
"$install" --quiet --shared "$group" --data "$work/supplied" "$folder" 2>"$work/err" &&
  fail "quillmar-install --shared went through a hard link"
grep -q 'QUILLMAR.CFG: a file with more than one link' "$work/err" ||
  fail "the refusal does not say why: $(cat "$work/err")"
[ "$(stat -c '%a %u %g' "$work/family/outside")" = "$before" ] ||
  fail "the file outside is now $(stat -c '%a %u %g' "$work/family/outside"), was $before"
[ "$(cat "$work/family/outside")" = mine ] || fail "the file outside was written"
echo "a hard link planted by a member: refused, the file outside unchanged"
