#!/usr/bin/env bash
# The manual pages as man shows them: a full date in .TH, the sections a page of their kind has,
# no complaint from mandoc -T lint or groff -ww, and no line past 80 columns at MANWIDTH=80.
#
#   man_pages.sh MAN-FOLDER
set -uo pipefail
folder=$1
source "$(dirname "$0")/../e2e/lib.sh"
need mandoc
need groff
need man

bad=0
problem() {
  echo "FAIL: $*" >&2
  bad=1
}

for page in "$folder"/*.[1-8]; do
  name=$(basename "$page")
  date=$(sed -n 's/^\.TH [^ ]* [0-9] "\([^"]*\)".*/\1/p' "$page")
  [[ $date =~ ^[0-9]{4}-[0-9]{2}-[0-9]{2}$ ]] || problem "$name: .TH has no full date (\"$date\")"

  required=(NAME SYNOPSIS DESCRIPTION "EXIT STATUS" "SEE ALSO")
  # A page whose synopsis shows options describes them; the game's page names its words.
  if grep -q '^\.B[IR]* *\\-' "$page" || grep -q '^\.RB \[ *\\-' "$page"; then
    [ "$name" = quillmar.6 ] || required+=(OPTIONS)
  fi
  case $name in quillmar.6 | quillmar-install.1) required+=(FILES ENVIRONMENT) ;; esac
  for section in "${required[@]}"; do
    grep -qx "\.SH \"*$section\"*" "$page" || problem "$name: no $section section"
  done

  lint=$(mandoc -T lint -W warning "$page" 2>&1)
  [ -z "$lint" ] || problem "$name: mandoc -T lint: $lint"
  warnings=$(groff -ww -t -man -Tutf8 -z "$page" 2>&1)
  [ -z "$warnings" ] || problem "$name: groff -ww: $warnings"
  long=$(MANWIDTH=80 MAN_KEEP_FORMATTING= man --nj --nh -l "$page" 2>/dev/null | col -bx |
         awk 'length > 80 { print "  " length ": " $0 }')
  [ -z "$long" ] || problem "$name: lines past 80 columns:"$'\n'"$long"
done
[ "$bad" = 0 ] || exit 1
echo "every manual page is dated, complete, lint-clean and fits 80 columns"
