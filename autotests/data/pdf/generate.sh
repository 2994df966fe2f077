#!/usr/bin/env bash
# Makes the PDF fixtures with ghostscript (pdfwrite, metadata through pdfmark) and
# encrypted copies with qpdf. Ghostscript stamps its own Producer, ModDate and ID,
# so regenerated files differ in those bytes only. Needs: ghostscript, qpdf.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# doc.pdf: four pages, the second drawn bottom line first, the third blank.
cat > "$work/doc.ps" <<'EOF'
%!PS
[ /Title (A Study in Pages) /Author (Jane Doe) /Subject (Page order) /Keywords (pdf, poppler)
  /Creator (Velmora fixture script) /CreationDate (D:20231115103000+01'00') /DOCINFO pdfmark
/Helvetica findfont 24 scalefont setfont
72 700 moveto (Hello from page one) show
showpage
/Helvetica findfont 24 scalefont setfont
72 500 moveto (drawn first but lower) show
72 700 moveto (drawn second but higher) show
showpage
showpage
/Helvetica findfont 24 scalefont setfont
72 700 moveto (Last page) show
showpage
EOF
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=doc.pdf "$work/doc.ps"

# plain.pdf: a title and a date without zone, nothing else of the author's.
cat > "$work/plain.ps" <<'EOF'
%!PS
[ /Title (Plain) /CreationDate (D:19991231235959) /DOCINFO pdfmark
/Helvetica findfont 12 scalefont setfont
72 700 moveto (Only page) show
showpage
EOF
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=plain.pdf "$work/plain.ps"

# utc.pdf: one blank page, a date in UTC written the old way, with a zero offset after the Z.
cat > "$work/utc.ps" <<'EOF'
%!PS
[ /Title (Leap) /CreationDate (D:20200229235959Z00'00') /DOCINFO pdfmark
showpage
EOF
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile=utc.pdf "$work/utc.ps"

# lang.pdf: the catalog's language, a UTF-16 title that counts its terminating NUL,
# keywords separated by a semicolon and a comma. Ghostscript's catalog /PUT leaves a
# dangling reference; qpdf rewrites the file whole, with the catalog in an object stream.
cat > "$work/lang.ps" <<'EOF'
%!PS
[ /Title <FEFF004C0061006E0067000000> /Keywords (Sprache; Katalog, Test) /Creator (Velmora fixture script)
  /CreationDate (D:20240102030405Z) /DOCINFO pdfmark
[ {Catalog} << /Lang (de-DE) >> /PUT pdfmark
/Helvetica findfont 12 scalefont setfont
72 700 moveto (Deutsch) show
showpage
EOF
gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile="$work/lang.pdf" "$work/lang.ps"
qpdf --deterministic-id --object-streams=generate "$work/lang.pdf" lang.pdf || [ $? -eq 3 ] # 3: repaired with warnings

# locked.pdf needs the user password "secret" to be read at all.
qpdf --encrypt secret owner 256 -- doc.pdf locked.pdf
# restricted.pdf opens without a password; its owner forbids copying text.
qpdf --encrypt "" owner 256 --extract=n -- doc.pdf restricted.pdf

# Crafted slow files (needs python3): each page's text costs inflating 256 MB of
# spaces (about 2 s each, 40 pages), and one page of 16 GB (minutes).
python3 craft-slow.py slow-pages.pdf 40 256 2 "Slow pages"
python3 craft-slow.py endless-page.pdf 1 16384 2 "Endless page"

# signed.pdf: doc.pdf signed in an incremental update (a signature of zeros).
python3 craft-signed.py doc.pdf signed.pdf

# deep-info.pdf: document information that poppler reads and qpdf cannot parse.
python3 craft-info.py deep doc.pdf deep-info.pdf

# xmp.pdf: plain.pdf with a hand-written XMP packet holding what its document
# information lacks (rights, description, authors...), in an incremental update.
python3 craft-xmp.py plain.pdf xmp.pdf

# encodings.pdf: plain.pdf with document information in UTF-16LE, PDFDocEncoding
# and UTF-16BE cut short by a byte, in an incremental update.
python3 craft-info.py encodings plain.pdf encodings.pdf

# repaired.pdf: a table that poppler rebuilds when the metadata stream is read.
python3 craft-repair.py repaired.pdf
