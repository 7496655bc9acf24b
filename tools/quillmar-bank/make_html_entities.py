#!/usr/bin/env python3
"""Writes html_entities.inc, the table of every named character reference of HTML5, from the copy
that Python's standard library keeps (html.entities.html5; Debian's libpython3 packages ship it):

    python3 tools/quillmar-bank/make_html_entities.py > tools/quillmar-bank/html_entities.inc

Each entry is the name as it follows "&" (with its ";" where HTML5 has one; 106 of the old names
are also recognised without it) and the one or two code points it stands for, sorted by name in
byte order for a binary search."""
import html.entities
import sys


def main():
    table = html.entities.html5
    out = sys.stdout
    out.write("// The named character references of HTML5 (%d names), made by make_html_entities.py\n"
              "// from Python's html.entities.html5; not edited by hand.\n" % len(table))
    for name in sorted(table, key=lambda n: n.encode()):
        points = [ord(c) for c in table[name]]
        assert 1 <= len(points) <= 2 and name.isascii()
        second = points[1] if len(points) == 2 else 0
        out.write('{"%s", 0x%X, 0x%X},\n' % (name, points[0], second))


if __name__ == "__main__":
    main()
