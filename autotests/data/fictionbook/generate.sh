#!/usr/bin/env bash
# FictionBook books written by hand as converters lay them out (description,
# bodies, a cover picture's data); the Russian one converted to windows-1251
# with iconv, its declaration naming that code page; both zipped too, as
# ".fb2.zip" books come (Info-ZIP at a fixed time). Needs: iconv, zip.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.fb2 ./*.fb2.zip
cat > book.fb2 <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0" xmlns:l="http://www.w3.org/1999/xlink">
<description>
<title-info>
<genre>sf_space</genre>
<genre>adventure</genre>
<author><first-name>Ada</first-name><middle-name>K.</middle-name><last-name>Quill</last-name></author>
<author><nickname>Starling</nickname></author>
<book-title>  The Long   Orbit </book-title>
<annotation><p>A freighter crew finds a signal.</p><p>Nobody answers it.</p></annotation>
<keywords>space, freighter; signal</keywords>
<date value="2019-04-01">April 2019</date>
<coverpage><image l:href="#cover.png"/></coverpage>
<lang>en</lang>
<src-lang>de</src-lang>
</title-info>
<document-info>
<author><nickname>converter</nickname></author>
<program-used>FB Writer 2.4</program-used>
<date value="2020-01-02">2020</date>
<id>book-0001</id>
<version>1.0</version>
</document-info>
<publish-info><book-name>The Long Orbit</book-name><publisher>Harbour Books</publisher><year>2019</year></publish-info>
</description>
<body>
<title><p>The Long Orbit</p></title>
<section><title><p>One</p></title><p>The <emphasis>signal</emphasis> came at dawn.</p><empty-line/>
<poem><stanza><v>Out past the moon</v><v>we wait</v></stanza></poem></section>
</body>
<body name="notes"><section id="n1"><p>A note.</p></section></body>
<binary id="cover.png" content-type="image/png">iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==</binary>
</FictionBook>
EOF
iconv -f UTF-8 -t WINDOWS-1251 > cyrillic.fb2 <<'EOF'
<?xml version="1.0" encoding="windows-1251"?>
<FictionBook xmlns="http://www.gribuser.ru/xml/fictionbook/2.0">
<description><title-info><author><first-name>Иван</first-name><last-name>Петров</last-name></author>
<book-title>Зимняя дорога</book-title><date>1999</date><lang>ru</lang></title-info></description>
<body><section><p>Снег шёл всю ночь.</p></section></body>
</FictionBook>
EOF

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for book in book cyrillic; do
    cp "$book.fb2" "$work/"
    touch -d '2024-01-01 00:00:00 UTC' "$work/$book.fb2"
    (cd "$work" && zip -q -X -9 "$book.fb2.zip" "$book.fb2")
    cp "$work/$book.fb2.zip" .
done
