#!/usr/bin/env bash
# The player's own folder on a full disk when an upgrade brings newer pictures: the quillmar
# program cannot bring its copies up to date, plays with the ones it has (the title shows, the
# run ends in order), and says on standard error, after the terminal is given back, what could
# not be refreshed. The old copy stays whole.
#
#   refresh_full_disk.sh QUILLMAR-SCRIPTED QUILLMAR QUILLMAR-INSTALL SUPPLIED-DATA
set -u
. "$(dirname "$0")/lib.sh"
program=$2 install=$3 supplied=$4
need tmux
need mount
[ "$(id -u)" = 0 ] || skip "mounting a tmpfs needs root"
disk=$work/disk
mkdir "$disk" "$work/elsewhere"
mount -t tmpfs -o size=512k,nr_inodes=64 quillmar-e2e "$disk" 2>/dev/null ||
  skip "cannot mount a tmpfs here"
socket=quillmar-e2e-refresh-$$
session() { tmux -L "$socket" -f /dev/null "$@"; }
on_exit='session kill-server 2>/dev/null; umount "$disk"'
limit=300

cp -r "$supplied" "$work/supplied"
HOME=$disk/home QUILLMAR_SUPPLIED_DATA=$work/supplied "$install" --quiet ||
  fail "the own folder could not be set up"
own=$disk/home/.local/share/quillmar
cp "$own/QUILLMAR.OPN" "$work/old-title"
# A whole order to resume, so that the start has nothing of its own to write.
python3 -c '
import struct, sys
count = struct.unpack("<h", open(sys.argv[1] + "/QUILLMAR.ANS", "rb").read(2))[0]
open(sys.argv[1] + "/QUILLMAR.QUE", "wb").write(b"".join(struct.pack("<f", n) for n in range(1, count + 1)))
open(sys.argv[1] + "/QUILLMAR.CFG", "wb").write(struct.pack("<h", 1))
' "$own" || fail "no order written"
# The upgrade: a title with one cell changed, dated later than the copy.
printf 'X' | dd of="$work/supplied/QUILLMAR.OPN" bs=1 seek=7 conv=notrunc 2>/dev/null
touch -d '+1 hour' "$work/supplied/QUILLMAR.OPN"
dd if=/dev/zero of="$disk/fill" bs=1k 2>/dev/null
[ "$(df --output=avail -k "$disk" | tail -n1 | tr -d ' ')" = 0 ] || fail "the disk is not full"

session new-session -d -x 80 -y 25 -c "$work/elsewhere" -e HOME="$disk/home" \
  -e QUILLMAR_SUPPLIED_DATA="$work/supplied" -e QUILLMAR_AUDIO=off \
  "'$program' 2>'$work/err'; echo \$? >'$work/status'"
for ((i = 0; i < limit; i++)); do
  session capture-pane -p 2>/dev/null | grep -q "F O O T B A L L" && break
  [ -s "$work/status" ] && fail "the game ended at the start: $(cat "$work/err")"
  sleep 0.1
done
session capture-pane -p 2>/dev/null | grep -q "F O O T B A L L" || fail "no title: $(session capture-pane -p 2>&1)"
sleep 0.5  # the title's key is a fresh one
session send-keys Space
for ((i = 0; i < limit; i++)); do
  session capture-pane -p 2>/dev/null | grep -q "Do you want the sound on" && break
  sleep 0.1
done
sleep 0.5  # past the prompt's beep
session send-keys Escape
for ((i = 0; i < limit; i++)); do
  [ -s "$work/status" ] && break
  sleep 0.1
done
[ -s "$work/status" ] || fail "the game did not end: $(session capture-pane -p)"
[ "$(cat "$work/status")" = 0 ] || fail "exit status $(cat "$work/status"): $(cat "$work/err")"
grep -q "could not be brought up to date" "$work/err" || fail "no warning: $(cat "$work/err")"
grep -q "QUILLMAR.OPN: No space left on device" "$work/err" ||
  fail "the warning does not say what failed: $(cat "$work/err")"
cmp -s "$own/QUILLMAR.OPN" "$work/old-title" || fail "the old title is not whole"
echo "a refresh on a full disk: the game played with its copies and said so afterwards"
