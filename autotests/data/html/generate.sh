#!/usr/bin/env bash
# Small pages written by hand; the Latin-1 one converted with iconv.
set -euo pipefail
rm -f ./*.html ./*.xhtml
cat > article.html <<'EOF'
<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<title>  Über   Brücken </title>
<META NAME="Author" CONTENT="Jörg Brückner">
<meta name="description" content="Ein Aufsatz über Brücken">
<meta name="keywords" content="Brücken, Bauwerke; Stahl">
<meta name="generator" content="Handwritten 1.0">
<style>p { color: red; }</style>
<script>var hidden = "not text";</script>
</head>
<body>
<h1>Brücken</h1>
<p>Die erste <b>Brücke</b> stand am Fluss &amp; im Tal.</p>
<ul><li>Stahl</li><li>Stein</li></ul>
<noscript>Kein Skript</noscript>
<p>Ende
</body>
</html>
EOF
cat > notes.xhtml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE html PUBLIC "-//W3C//DTD XHTML 1.0 Strict//EN" "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd">
<html xmlns="http://www.w3.org/1999/xhtml" xml:lang="fr">
<head><title>Notes de voyage</title><meta name="author" content="Léa Martin" /></head>
<body><div>Premier jour<br />à Lyon</div></body>
</html>
EOF
printf '<html><head><meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">\n<meta http-equiv="content-language" content="es">\n<title>Año nuevo</title></head><body><p>Mañana</p></body></html>\n' \
    | iconv -f UTF-8 -t ISO-8859-1 > latin1.html
# Tag soup: unclosed elements, a stray end tag, no head.
printf '<title>Soup</title><p>one<p>two</div><table><tr><td>three<td>four</table>\n' > soup.html
# UTF-16 with a byte-order mark, its meta naming the encoding.
printf '<html lang="el"><head><meta charset="utf-16"><title>Καλημέρα</title></head><body><p>Κόσμε</p></body></html>\n' \
    | iconv -f UTF-8 -t UTF-16 > utf16.html
