#!/bin/sh
# Regenerates the compiled HTML help fixtures with chmcmd (fp-utils) from the
# project files and pages written here.
set -e
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# book.chm: a title in the project, two pages (hidden script and style on the first).
mkdir "$work/book"
cat >"$work/book/book.hhp" <<'HHP'
[OPTIONS]
Compiled file=book.chm
Default topic=index.html
Title=Harbour Handbook
Contents file=toc.hhc

[FILES]
index.html
tides.html
HHP
cat >"$work/book/index.html" <<'HTML'
<html><head><title>Welcome aboard</title><style>p { color: red }</style></head>
<body><h1>Welcome</h1><p>The harbour opens at dawn.</p><script>var hidden = 1;</script></body></html>
HTML
printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=windows-1252"><title>Tides</title></head>\n<body><p>Low water at noon &amp; high water at six \226 caf\351 open.</p></body></html>\n' >"$work/book/tides.html"
cat >"$work/book/toc.hhc" <<'HHC'
<html><body><ul>
<li><object type="text/sitemap"><param name="Name" value="Welcome"><param name="Local" value="index.html"></object>
<li><object type="text/sitemap"><param name="Name" value="Tides"><param name="Local" value="tides.html"></object>
</ul></body></html>
HHC
(cd "$work/book" && chmcmd book.hhp >/dev/null)
cp "$work/book/book.chm" book.chm

# untitled.chm: no title in the project: the default page's title stands in.
mkdir "$work/untitled"
printf '[OPTIONS]\nCompiled file=untitled.chm\nDefault topic=start.htm\n\n[FILES]\nstart.htm\n' >"$work/untitled/untitled.hhp"
printf '<html><head><title>Chart Room</title></head><body><p>Charts are kept here.</p></body></html>\n' >"$work/untitled/start.htm"
(cd "$work/untitled" && chmcmd untitled.hhp >/dev/null)
cp "$work/untitled/untitled.chm" untitled.chm

# Damaged and foreign files of the type: text named .chm, and a file cut short.
printf 'This is not a help file.\n' >noise.chm
# Cut within the directory: the headers are whole, what they point to is missing.
head -c 2000 book.chm >truncated.chm
