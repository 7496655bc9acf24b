#!/usr/bin/env bash
# A real full disk: the game folder on a small tmpfs whose every page is taken. A fresh installation
# cannot even store its first order; one with a complete order rewrites it in place and fails at
# the high scores. Either way the run reports "No space left on device" and every file is whole;
# with room again, the same folder plays through.
set -u
. "$(dirname "$0")/lib.sh"
driver=$1
need mount
need umount
[ "$(id -u)" = 0 ] || skip "mounting a tmpfs needs root"
disk=$work/disk
mkdir "$disk"
mount -t tmpfs -o size=256k,nr_inodes=64 quillmar-e2e "$disk" 2>/dev/null ||
  skip "cannot mount a tmpfs here"
on_exit='umount "$disk"'

for install in complete fresh; do
  variant=$([ $install = fresh ] && echo fresh)
  "$driver" setup "$work/ref-$install" $variant && "$driver" keep "$work/ref-$install" "$work/v-$install" &&
    "$driver" play "$work/ref-$install" "$work/v-$install" || fail "$install: the run on a roomy disk failed"

  rm -rf "${disk:?}"/*
  "$driver" setup "$disk/game" $variant
  cp -p "$disk/game/QUILLMAR.WIN" "$work/old-table"
  dd if=/dev/zero of="$disk/fill" bs=1k 2>/dev/null
  [ "$(df --output=avail -k "$disk" | tail -n1 | tr -d ' ')" = 0 ] || fail "$install: the disk is not full"

  "$driver" play "$disk/game" 2>"$work/err" </dev/null
  status=$?
  [ "$status" = 1 ] || fail "$install: exit status $status on a full disk"
  grep -q "No space left on device" "$work/err" || fail "$install: report: $(cat "$work/err")"
  cmp -s "$disk/game/QUILLMAR.WIN" "$work/old-table" || fail "$install: the old table is gone"
  "$driver" check "$disk/game" "$work/v-$install" || fail "$install: a file is not whole"
  if [ $install = fresh ]; then
    [ ! -s "$disk/game/QUILLMAR.QUE" ] || fail "fresh: part of an order was stored"
  fi

  rm "$disk/fill"
  "$driver" play "$disk/game" 2>"$work/err" </dev/null || fail "$install: with room again: $(cat "$work/err")"
  "$driver" check "$disk/game" "$work/v-$install" || fail "$install: with room again, a file is not whole"
  echo "$install installation: the full disk was reported, nothing was lost"
done
