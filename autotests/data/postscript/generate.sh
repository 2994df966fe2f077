#!/bin/sh
# Regenerates the PostScript fixtures: groff's PostScript output, Ghostscript's
# EPS output, and programs written here whose comments test the reader's rules.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Two pages from groff: creator, ctime creation date and page count in the header.
printf 'First page.\n.bp\nSecond page.\n' >"$work/two.ms"
SOURCE_DATE_EPOCH=1577923200 groff -Tps "$work/two.ms" >groff.ps

# An EPS with the PDF-style date Ghostscript writes, here with a zone.
printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%BoundingBox: 0 0 100 50\n%%%%Creator: handwritten EPS\n%%%%CreationDate: D:20200102030405+01'"'"'00'"'"'\n%%%%Pages: 1\n%%%%EndComments\nnewpath 10 10 moveto 90 40 lineto stroke\n%%%%Trailer\n%%%%EOF\n' >line.eps

# Title and author as PostScript strings, the page count deferred to the trailer,
# which lies beyond the first 16 KiB.
{
    printf '%%!PS-Adobe-3.0\n'
    printf '%%%%Title: (Tide Tables \\(2021\\))\n'
    printf '%%%%Creator: handwritten\n'
    printf '%%%%For: (Ada Quill)\n'
    printf '%%%%CreationDate: 2021-06-15T10:30:00Z\n'
    printf '%%%%Pages: (atend)\n'
    printf '%%%%EndComments\n'
    i=0
    while [ $i -lt 700 ]; do printf '%% padding line %04d of the program body\n' $i; i=$((i + 1)); done
    printf '%%%%Title: (Not the title: a comment after the header)\n'
    printf '%%%%Trailer\n%%%%Pages: 3\n%%%%EOF\n'
} >atend.ps

# A DOS EPS binary header in front of the program (no preview).
printf '%%!PS-Adobe-3.0 EPSF-3.0\n%%%%Title: Wrapped\n%%%%Pages: 1\n%%%%EndComments\nshowpage\n' >"$work/wrapped.eps"
length=$(stat -c %s "$work/wrapped.eps")
/usr/bin/python3 -c "
import struct, sys
body = open('$work/wrapped.eps', 'rb').read()
sys.stdout.buffer.write(b'\xc5\xd0\xd3\xc6' + struct.pack('<IIIIIIH', 30, $length, 0, 0, 0, 0, 0xffff) + body)
" >binary.eps


# The same programs compressed with gzip, as ".ps.gz" and ".eps.gz" files come:
# the trailer of atend.ps lies beyond the first 16 KiB once inflated.
gzip -9 -n -c atend.ps >atend.ps.gz
gzip -9 -n -c binary.eps >binary.eps.gz
