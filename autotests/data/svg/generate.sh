#!/usr/bin/env bash
# Writes the SVG fixtures by hand and checks that each is well-formed with
# libxml2's xmllint: a drawing sized in millimetres with a title, a description
# and an inner title that is not the drawing's, one sized by its viewBox only
# behind a reference to the external DTD, and one of a relative width; the first
# compressed with gzip too, as ".svgz" files come. Needs: libxml2-utils, gzip.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.svg ./*.svgz

cat > drawing.svg <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="210mm" height="297mm" viewBox="0 0 210 297">
  <title>Floor   plan
    of the gallery</title>
  <desc>Ground floor, east wing</desc>
  <g id="room">
    <title>Room 1</title>
    <rect x="10" y="10" width="50" height="40"/>
  </g>
</svg>
SVG

cat > viewbox.svg <<'SVG'
<?xml version="1.0" standalone="no"?>
<!DOCTYPE svg PUBLIC "-//W3C//DTD SVG 1.1//EN" "http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd">
<svg xmlns="http://www.w3.org/2000/svg" version="1.1" viewBox="0,0 640.4 480">
  <circle cx="320" cy="240" r="100"/>
</svg>
SVG

cat > relative.svg <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="100%" height="2in" viewBox="0 0 300 150">
  <desc>Logo, relative width</desc>
</svg>
SVG

for file in ./*.svg; do
    xmllint --noout "$file"
done

gzip -9 -n -c drawing.svg >drawing.svgz
