#!/usr/bin/env bash
# AbiWord documents written by hand as AbiWord lays them out (metadata block,
# styles, sections, a picture's data); the compressed one made with gzip.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.abw ./*.zabw ./*.gz
cat > letter.abw <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE abiword PUBLIC "-//ABISOURCE//DTD AWML 1.0 Strict//EN" "http://www.abisource.com/awml.dtd">
<abiword template="false" xmlns:fo="http://www.w3.org/1999/XSL/Format" xmlns:dc="http://purl.org/dc/elements/1.1/" fileformat="1.1" xmlns:awml="http://www.abisource.com/awml.dtd" xmlns="http://www.abisource.com/awml.dtd" version="3.0.5" xml:space="preserve" props="dom-dir:ltr; lang:de-DE">
<metadata>
<m key="abiword.appname">AbiWord</m>
<m key="abiword.appversion">3.0.5</m>
<m key="abiword.date_last_changed">Fri Mar  8 09:00:00 2024</m>
<m key="abiword.generator">AbiWord</m>
<m key="abiword.keywords">Brief, Umzug</m>
<m key="dc.creator">Jörg Müller</m>
<m key="dc.date">Tue Mar  5 14:30:00 2024</m>
<m key="dc.description">Ein Brief an die Nachbarn</m>
<m key="dc.format">application/x-abiword</m>
<m key="dc.language">de-DE</m>
<m key="dc.publisher">Nordlicht GmbH</m>
<m key="dc.rights">© 2024 Jörg Müller</m>
<m key="dc.subject">Umzug</m>
<m key="dc.title">Liebe   Nachbarn</m>
</metadata>
<history version="1" edit-time="120" last-saved="1709890800" uid="00000000-0000-0000-0000-000000000001"/>
<styles>
<s type="P" name="Normal" followedby="Current Settings" props="font-family:Liberation Serif; font-size:12pt"/>
<s type="P" name="Heading 1" basedon="Normal" props="font-weight:bold"/>
</styles>
<pagesize pagetype="A4" orientation="portrait" width="210.000000" height="297.000000" units="mm" page-scale="1.000000"/>
<section xid="1" props="page-margin-footer:0.5in; page-margin-header:0.5in">
<p style="Heading 1" xid="2">Wir ziehen um</p>
<p style="Normal" xid="3">Am <c props="font-weight:bold">Samstag</c> tragen wir Kisten.<br/>Bitte parken Sie woanders.</p>
<table props="table-column-props:1in/1in/"><cell props="left-attach:0; right-attach:1; top-attach:0; bot-attach:1"><p style="Normal">Kisten</p></cell><cell props="left-attach:1; right-attach:2; top-attach:0; bot-attach:1"><p style="Normal">zwölf</p></cell></table>
<p style="Normal" xid="4"><image dataid="image1" props="width:1in; height:1in"/>Danke!</p>
</section>
<data>
<d name="image1" mime-type="image/png" base64="yes">
iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==
</d>
</data>
</abiword>
EOF
# Compressed, as ".zabw" and ".abw.gz" files are: the same bytes behind gzip.
sed -e 's/Liebe   Nachbarn/Gepackt/' letter.abw | gzip -n -9 > packed.zabw
# No metadata block at all, and a document without the namespace.
cat > bare.abw <<'EOF'
<?xml version="1.0"?>
<abiword fileformat="1.0"><section><p>Nur Text</p></section></abiword>
EOF
