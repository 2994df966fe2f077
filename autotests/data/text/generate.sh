#!/usr/bin/env bash
# Makes the plain text fixtures: one short text in the encodings the
# extractor tells apart, converted with iconv.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.txt

# Four lines, the last without its newline; runs of blanks between words.
printf 'Grüße aus Köln\nzweite Zeile  mit   Wörtern\n\nohne Umbruch' > utf8.txt
printf '\xef\xbb\xbf' > utf8-bom.txt
cat utf8.txt >> utf8-bom.txt
# iconv's UTF-16 writes a byte-order mark (little-endian here); the explicit
# big-endian form gets its mark by hand.
iconv -f UTF-8 -t UTF-16LE utf8.txt | { printf '\xff\xfe'; cat; } > utf16le.txt
iconv -f UTF-8 -t UTF-16BE utf8.txt | { printf '\xfe\xff'; cat; } > utf16be.txt
iconv -f UTF-8 -t LATIN1 utf8.txt > latin1.txt
printf 'one two\r\nthree\r\n' > crlf.txt
: > empty.txt
