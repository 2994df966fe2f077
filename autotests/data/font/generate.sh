#!/bin/sh
# Regenerates the font fixtures: the sfnt fonts with fontTools (python3-fonttools,
# python3-brotli for WOFF2), the Type 1 font with t1asm (t1utils).
set -e
cd "$(dirname "$0")"
/usr/bin/python3 makefonts.py
t1asm -b sample.t1asm sample.pfb
# Not what the names say: text named as fonts.
printf 'This is not a font at all.\n' >noise.ttf
printf 'Nor is this one.\n' >noise.woff2
