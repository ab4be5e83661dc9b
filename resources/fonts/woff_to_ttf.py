#!/usr/bin/env python3
"""Converts a WOFF font (from the npm packages of package-lock.json) to a plain TrueType file, as the build
embeds it. The result depends only on the input: the font's own modification time is kept, so the same WOFF
always gives the same bytes.

Usage: woff_to_ttf.py INPUT.woff OUTPUT.ttf [EXPECTED_FAMILY]
Needs fontTools (Debian's python3-fonttools)."""

import os
import sys

from fontTools.ttLib import TTFont


def main(argv):
    if len(argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2

    source, target = argv[1], argv[2]
    font = TTFont(source, recalcTimestamp=False)

    if font.flavor != "woff":
        print(f"{source}: not a WOFF font (flavour {font.flavor!r})", file=sys.stderr)
        return 1

    if "glyf" not in font:
        print(f"{source}: holds no TrueType outlines", file=sys.stderr)
        return 1

    if len(argv) == 4:
        family = font["name"].getDebugName(1)
        if family != argv[3]:
            print(f"{source}: family {family!r}, expected {argv[3]!r}", file=sys.stderr)
            return 1

    font.flavor = None
    partial = target + ".part"
    font.save(partial)
    os.replace(partial, target)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
