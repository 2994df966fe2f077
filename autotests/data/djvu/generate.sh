#!/bin/sh
# Regenerates the DjVu fixtures with djvulibre-bin (cjb2, c44, djvm, djvused) from
# images drawn here: tiny bitonal and grey pages, so the files stay small.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A bitonal page of WIDTHxHEIGHT pixels with horizontal stripes (PBM, P4).
bitonal() {
    python3 -c "import sys
w, h = $1, $2
rows = [bytes([0xAA if (y // 4) % 2 else 0x00] * ((w + 7) // 8)) for y in range(h)]
sys.stdout.buffer.write(b'P4\n%d %d\n' % (w, h) + b''.join(rows))" >"$3"
}
# A grey gradient of WIDTHxHEIGHT pixels (PGM, P5).
grey() {
    python3 -c "import sys
w, h = $1, $2
sys.stdout.buffer.write(b'P5\n%d %d\n255\n' % (w, h) + bytes((x * 4 + y) % 256 for y in range(h) for x in range(w)))" >"$3"
}

# document.djvu: two pages, document metadata, a text layer on both pages.
bitonal 64 48 "$work/one.pbm"
bitonal 40 96 "$work/two.pbm"
cjb2 -dpi 300 "$work/one.pbm" "$work/one.djvu"
cjb2 -dpi 150 "$work/two.pbm" "$work/two.djvu"
djvm -c document.djvu "$work/one.djvu" "$work/two.djvu"
cat >"$work/document.dsed" <<'SED'
set-meta
Title	"Harbour Charts"
Author	"Ada Quill"
Subject	"Tides of the north coast"
Keywords	"sea, charts, tides"
Creator	"Chart Drafter 2"
Producer	"cjb2"
CreationDate	"D:20210615103000Z"
.
select 1
set-txt
(page 0 0 64 48 (line 0 0 64 48 (word 0 0 30 48 "Low") (word 32 0 64 48 "tide")))
.
select 2
set-txt
(page 0 0 40 96 (line 0 50 40 96 (word 0 50 40 96 "Flood")) (line 0 0 40 40 (word 0 0 40 40 "tide")))
.
save
SED
djvused document.djvu -f "$work/document.dsed"

# photo.djvu: one IW44 page, page metadata with an ISO date and a BibTeX year, no text.
grey 80 60 "$work/photo.pgm"
c44 -dpi 100 "$work/photo.pgm" photo.djvu
cat >"$work/photo.dsed" <<'SED'
select 1
set-meta
title	"Rock pool"
author	"Ben Tern"
publisher	"Harbour Press"
year	"2019"
CreationDate	"2019-08-01T09:15:00+02:00"
.
save
SED
djvused photo.djvu -f "$work/photo.dsed"

# plain.djvu: one page and nothing else.
bitonal 32 24 "$work/plain.pbm"
cjb2 -dpi 300 "$work/plain.pbm" plain.djvu

# indirect.djvu: the index of an indirect document, whose pages are files of their
# own; only the index is kept, as a helper handed that one file sees it.
mkdir "$work/indirect"
djvmcvt -i document.djvu "$work/indirect" index.djvu
cp "$work/indirect/index.djvu" indirect.djvu

# Damaged and foreign files of the type: text named .djvu, and a document cut short.
printf 'This is not a DjVu document.\n' >noise.djvu
head -c 48 document.djvu >truncated.djvu
