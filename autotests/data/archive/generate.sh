#!/bin/sh
# Regenerates the archive fixtures with Debian's tools: bsdtar (libarchive-tools),
# zip, gzip, bzip2, xz and zstd. Entries are tiny and dated 2020-01-02 so that
# the files stay small and the same from run to run.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/tree/docs" "$work/comic"
printf 'first\n' >"$work/tree/readme.txt"
printf 'second\n' >"$work/tree/docs/notes.txt"
# Two "pages": the reader counts images by name, their bytes are never read.
printf 'page' >"$work/comic/001.jpg"
printf 'page' >"$work/comic/002.png"
cat >"$work/comic/ComicInfo.xml" <<'XML'
<?xml version="1.0" encoding="utf-8"?>
<ComicInfo>
  <Title>The Lighthouse Keeper</Title>
  <Writer>Ada Quill</Writer>
  <Publisher>Harbour Press</Publisher>
  <Year>2021</Year>
  <Month>6</Month>
  <Day>15</Day>
  <LanguageISO>en</LanguageISO>
</ComicInfo>
XML
find "$work" -exec touch -h -d 2020-01-02T00:00:00Z {} +

(cd "$work/tree" && bsdtar --format ustar -cf "$OLDPWD/sample.tar" readme.txt docs/notes.txt)
(cd "$work/tree" && bsdtar --format ustar -czf "$OLDPWD/sample.tar.gz" readme.txt docs/notes.txt)
(cd "$work/tree" && bsdtar --format ustar -cjf "$OLDPWD/sample.tar.bz2" readme.txt docs/notes.txt)
(cd "$work/tree" && bsdtar --format ustar -cJf "$OLDPWD/sample.tar.xz" readme.txt docs/notes.txt)
(cd "$work/tree" && bsdtar --format ustar --zstd -cf "$OLDPWD/sample.tar.zst" readme.txt docs/notes.txt)
(cd "$work/tree" && bsdtar --format 7zip -cf "$OLDPWD/sample.7z" readme.txt docs/notes.txt)
(cd "$work/tree" && bsdtar --format cpio -cf "$OLDPWD/sample.cpio" readme.txt docs/notes.txt)
(cd "$work/tree" && bsdtar --format iso9660 --options 'iso9660:volume-id=HARBOUR_DISC,!rockridge,!joliet,!pad' \
    -cf "$OLDPWD/sample.iso" readme.txt docs/notes.txt)
rm -f sample.zip comic.cbz
(cd "$work/tree" && zip -q -X -z "$OLDPWD/sample.zip" readme.txt docs/notes.txt <<'TXT'
Built for the tests
TXT
)
(cd "$work/comic" && zip -q -X "$OLDPWD/comic.cbz" ComicInfo.xml 001.jpg 002.png)
(cd "$work/comic" && bsdtar --format 7zip -cf "$OLDPWD/comic.cb7" 001.jpg 002.png)
# gzip keeps the original name, bzip2 and xz do not.
gzip -c "$work/tree/readme.txt" >readme.txt.gz
bzip2 -c "$work/tree/readme.txt" >readme.txt.bz2
xz -c "$work/tree/readme.txt" >readme.txt.xz
# Not what the names say: a text file named as a ZIP and as a gzip file.
printf 'This is not an archive at all.\n' >noise.zip
printf 'This is not compressed either.\n' >noise.gz
