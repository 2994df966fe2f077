#!/usr/bin/env bash
# Makes the EPUB fixtures: book.epub with pandoc (EPUB 3), handmade.epub from
# hand-written EPUB 2 parts. Both are re-zipped at a fixed time, "mimetype" first
# and stored, so that the files come out the same each run. Needs: pandoc, zip, unzip.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

package() { # OUTPUT DIR
    local out=$1 dir=$2
    find "$dir" -exec touch -d '2024-01-01 00:00:00 UTC' {} +
    rm -f "$out"
    (cd "$dir" && zip -q -X -0 "$OLDPWD/$out" mimetype
     find . -type f ! -name mimetype | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -9 "$OLDPWD/$out" -@)
}

# --- book.epub: three creators, one of them an editor, two subjects, two chapters.
cat > "$work/meta.yaml" <<'EOF'
---
title: The Clockwork Garden
creator:
- role: author
  text: Ada Lovelace
- role: author
  text: Charles Babbage
- role: editor
  text: Mary Somerville
publisher: Engine Press
description: Two short chapters about gears.
subject:
- Gears
- Gardens
lang: en-GB
date: 2019-05-04
rights: Copyright 2019 Engine Press
identifier:
- scheme: UUID
  text: urn:uuid:7c4b7a4e-1f0f-4c0e-9a43-2f7d3b1f0e01
---
EOF
cat > "$work/book.md" <<'EOF'
# First Chapter

The gears turn *slowly* in the morning.

They stop at noon.

# Second Chapter

- A list item
- Another item
EOF
SOURCE_DATE_EPOCH=1700000000 pandoc -o "$work/pandoc.epub" "$work/meta.yaml" "$work/book.md"
mkdir "$work/book"
(cd "$work/book" && unzip -q ../pandoc.epub)
package book.epub "$work/book"

# --- handmade.epub: EPUB 2 events on dates, roles as attributes, a licence,
# a percent-encoded chapter name, HTML entities, a script, and a spine entry
# that names no manifest item.
d=$work/handmade; mkdir -p "$d/META-INF" "$d/OEBPS/Text"
printf 'application/epub+zip' > "$d/mimetype"
cat > "$d/META-INF/container.xml" <<'EOF'
<?xml version="1.0"?>
<container version="1.0" xmlns="urn:oasis:names:tc:opendocument:xmlns:container">
  <rootfiles><rootfile full-path="OEBPS/package.opf" media-type="application/oebps-package+xml"/></rootfiles>
</container>
EOF
cat > "$d/OEBPS/package.opf" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:opf="http://www.idpf.org/2007/opf">
    <dc:identifier id="id">urn:isbn:9780000000001</dc:identifier>
    <dc:title>Pride and Gears</dc:title>
    <dc:title>A Subtitle</dc:title>
    <dc:creator opf:role="aut" opf:file-as="Austen, Jane">Jane Austen</dc:creator>
    <dc:creator opf:role="ill">Hugh Thomson</dc:creator>
    <dc:date opf:event="publication">1813-01-28</dc:date>
    <dc:date opf:event="creation">2010-07-01T12:00:00+05:30</dc:date>
    <dc:date opf:event="modification">2020-01-01</dc:date>
    <dc:subject>Romance</dc:subject>
    <dc:language>en</dc:language>
    <dc:rights>Public domain</dc:rights>
    <meta property="dcterms:license">CC0-1.0</meta>
  </metadata>
  <manifest>
    <item id="two" href="Text/ch2.xhtml" media-type="application/xhtml+xml"/>
    <item id="one" href="Text/chapter%20one.xhtml" media-type="application/xhtml+xml"/>
    <item id="css" href="style.css" media-type="text/css"/>
  </manifest>
  <spine>
    <itemref idref="one"/>
    <itemref idref="ghost"/>
    <itemref idref="css"/>
    <itemref idref="two"/>
  </spine>
</package>
EOF
cat > "$d/OEBPS/Text/chapter one.xhtml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.1//EN" "http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd">
<html xmlns="http://www.w3.org/1999/xhtml">
<head><title>Not body text</title><style>p { margin: 0 }</style></head>
<body>
<h2>Chapter&nbsp;One</h2>
<div><p>It is a truth&mdash;universally
   acknowledged.</p>Loose text<br/>after a break</div>
<script type="text/javascript">var hidden = 1;</script>
</body>
</html>
EOF
cat > "$d/OEBPS/Text/ch2.xhtml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>Two</title></head><body><p>The end.</p></body></html>
EOF
echo 'p { margin: 0 }' > "$d/OEBPS/style.css"
package handmade.epub "$d"

# --- dotted.epub: a date written day first, without a time of day, as some
# converters write it; one chapter.
d=$work/dotted; mkdir -p "$d/META-INF"
printf 'application/epub+zip' > "$d/mimetype"
cp "$work/handmade/META-INF/container.xml" "$d/META-INF/"
mkdir -p "$d/OEBPS"
cat > "$d/OEBPS/package.opf" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<package xmlns="http://www.idpf.org/2007/opf" version="2.0" unique-identifier="id">
  <metadata xmlns:dc="http://purl.org/dc/elements/1.1/">
    <dc:identifier id="id">urn:uuid:0b6f2f4e-5a0c-4c3e-8d7e-3a2b1c0d9e8f</dc:identifier>
    <dc:title>Dotted Dates</dc:title>
    <dc:date>22.09.2015</dc:date>
  </metadata>
  <manifest><item id="one" href="one.xhtml" media-type="application/xhtml+xml"/></manifest>
  <spine><itemref idref="one"/></spine>
</package>
EOF
cat > "$d/OEBPS/one.xhtml" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<html xmlns="http://www.w3.org/1999/xhtml"><head><title>One</title></head><body><p>Dots.</p></body></html>
EOF
package dotted.epub "$d"

# --- latin1.epub and utf16.epub: book.epub with its package document in another
# encoding, declared as such; the publisher "Éditions du Port" is not ASCII.
for encoding in ISO-8859-1:latin1 UTF-16:utf16; do
    name=${encoding#*:} codec=${encoding%:*}
    d="$work/$name"
    mkdir -p "$d" && (cd "$d" && unzip -q "$OLDPWD/book.epub")
    sed -e "s/encoding=\"UTF-8\"/encoding=\"$codec\"/" -e 's|<dc:publisher>Engine Press|<dc:publisher>Éditions du Port|' \
        "$d/EPUB/content.opf" | iconv -f UTF-8 -t "$codec" >"$d/EPUB/content.opf.new"
    mv "$d/EPUB/content.opf.new" "$d/EPUB/content.opf"
    package "$name.epub" "$d"
done
