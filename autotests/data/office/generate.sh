#!/usr/bin/env bash
# Makes the office fixtures from hand-written OpenDocument and Office Open XML parts,
# zipped with Info-ZIP at a fixed time so that the files come out the same each run.
# Needs: zip.
set -euo pipefail
cd "$(dirname "$0")"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

NS='xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:meta="urn:oasis:names:tc:opendocument:xmlns:meta:1.0" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0"'

# package OUTPUT DIR: zips DIR with "mimetype" first and stored, as OpenDocument wants.
package() {
    local out=$1 dir=$2
    find "$dir" -exec touch -d '2024-01-01 00:00:00 UTC' {} +
    rm -f "$out"
    (cd "$dir" && if [ -f mimetype ]; then zip -q -X -0 "$OLDPWD/$out" mimetype; fi
     find . -type f ! -name mimetype | sed 's|^\./||' | LC_ALL=C sort | zip -q -X -9 "$OLDPWD/$out" -@)
}

# flat OUTPUT DIR: the flat XML twin of the package in DIR, its metadata and body in
# one office:document, so that the two forms can be compared value for value.
flat() {
    local out=$1 dir=$2 strip='s#<?xml[^>]*>##; s#</\?office:document-\(meta\|content\)[^>]*>##g'
    { echo '<?xml version="1.0" encoding="UTF-8"?>'
      echo "<office:document $NS office:version=\"1.3\" office:mimetype=\"$(cat "$dir/mimetype")\">"
      sed "$strip" "$dir/meta.xml" "$dir/content.xml"
      echo '</office:document>'; } > "$out"
}

odf_manifest() { # DIR MIMETYPE
    mkdir -p "$1/META-INF"
    printf '%s' "$2" > "$1/mimetype"
    cat > "$1/META-INF/manifest.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2">
 <manifest:file-entry manifest:full-path="/" manifest:media-type="$2"/>
 <manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>
 <manifest:file-entry manifest:full-path="meta.xml" manifest:media-type="text/xml"/>
</manifest:manifest>
EOF
}

# --- text.odt: every metadata field, and paragraphs with spans, spaces, a note,
# a deleted change and a comment (neither of the last two is body text).
d=$work/odt; mkdir -p "$d"
odf_manifest "$d" application/vnd.oasis.opendocument.text
cat > "$d/meta.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta $NS office:version="1.3"><office:meta>
<meta:generator>LibreOffice/7.4.7.2\$Linux_X86_64 LibreOffice_project/40\$Build-2</meta:generator>
<dc:title>Notes on the Analytical Engine</dc:title>
<dc:subject>Computing</dc:subject>
<dc:description>A short essay.</dc:description>
<meta:keyword>engine</meta:keyword><meta:keyword>notes</meta:keyword>
<meta:initial-creator>Ada Lovelace</meta:initial-creator>
<dc:creator>Charles Babbage</dc:creator>
<meta:creation-date>2023-11-15T10:30:00.123456789</meta:creation-date>
<dc:date>2023-11-16T09:00:00.000000000</dc:date>
<dc:language>en-GB</dc:language>
<meta:document-statistic meta:table-count="0" meta:page-count="2" meta:paragraph-count="3" meta:word-count="17" meta:character-count="90"/>
</office:meta></office:document-meta>
EOF
cat > "$d/content.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-content $NS office:version="1.3">
<office:automatic-styles><style:style style:name="P1" style:family="paragraph"/></office:automatic-styles>
<office:body><office:text>
<text:tracked-changes><text:changed-region text:id="c1"><text:deletion><text:p>Deleted words</text:p></text:deletion></text:changed-region></text:tracked-changes>
<text:h text:outline-level="1">The Engine</text:h>
<text:p text:style-name="P1">It weaves <text:span>algebraic</text:span>
   patterns.<text:note text:id="n1" text:note-class="footnote"><text:note-citation>1</text:note-citation><text:note-body><text:p>Like a loom.</text:p></text:note-body></text:note></text:p>
<text:p>Two<text:s text:c="2"/>spaces<text:tab/>and a tab.<office:annotation><dc:creator>Ada</dc:creator><text:p>A comment</text:p></office:annotation></text:p>
<text:p/>
</office:text></office:body></office:document-content>
EOF
package text.odt "$d"
flat engine.fodt "$d"

# --- sheet.ods: a zone offset on the date, cells read row by row.
d=$work/ods; mkdir -p "$d"
odf_manifest "$d" application/vnd.oasis.opendocument.spreadsheet
cat > "$d/meta.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta $NS><office:meta>
<dc:title>Budget</dc:title>
<dc:creator>Grace Hopper</dc:creator>
<meta:creation-date>2022-03-04T05:06:07+02:00</meta:creation-date>
<meta:document-statistic meta:table-count="1" meta:cell-count="4" meta:object-count="0"/>
</office:meta></office:document-meta>
EOF
cat > "$d/content.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-content $NS><office:body><office:spreadsheet>
<table:table table:name="Year"><table:table-row>
<table:table-cell office:value-type="string"><text:p>Item</text:p></table:table-cell>
<table:table-cell office:value-type="string"><text:p>Cost</text:p></table:table-cell>
</table:table-row><table:table-row>
<table:table-cell office:value-type="string"><text:p>Paper</text:p></table:table-cell>
<table:table-cell office:value-type="float" office:value="12.5"><text:p>12.5</text:p></table:table-cell>
</table:table-row></table:table>
</office:spreadsheet></office:body></office:document-content>
EOF
package sheet.ods "$d"
flat sheet.fods "$d"

# --- slides.odp: frames on two pages.
d=$work/odp; mkdir -p "$d"
odf_manifest "$d" application/vnd.oasis.opendocument.presentation
cat > "$d/meta.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta $NS><office:meta><dc:title>Quarterly Review</dc:title><meta:creation-date>2020-02-29T23:59:59Z</meta:creation-date></office:meta></office:document-meta>
EOF
cat > "$d/content.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-content $NS><office:body><office:presentation>
<draw:page draw:name="p1"><draw:frame><draw:text-box><text:p>Welcome</text:p></draw:text-box></draw:frame></draw:page>
<draw:page draw:name="p2"><draw:frame><draw:text-box><text:p>Results</text:p><text:p>Outlook</text:p></draw:text-box></draw:frame></draw:page>
</office:presentation></office:body></office:document-content>
EOF
package slides.odp "$d"
flat slides.fodp "$d"

# --- drawing.odg: only a title and one caption.
d=$work/odg; mkdir -p "$d"
odf_manifest "$d" application/vnd.oasis.opendocument.graphics
cat > "$d/meta.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-meta $NS><office:meta><dc:title>Floor Plan</dc:title></office:meta></office:document-meta>
EOF
cat > "$d/content.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document-content $NS><office:body><office:drawing><draw:page><draw:frame><draw:text-box><text:p>Kitchen</text:p></draw:text-box></draw:frame></draw:page></office:drawing></office:body></office:document-content>
EOF
package drawing.odg "$d"
flat drawing.fodg "$d"

# --- text.fodt: flat XML; the page header in the styles is no body text.
cat > text.fodt <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<office:document $NS office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:meta><dc:title>Flat Letter</dc:title><meta:initial-creator>Mary Shelley</meta:initial-creator><dc:language>fr</dc:language><meta:document-statistic meta:page-count="1" meta:word-count="3"/></office:meta>
<office:master-styles><style:master-page style:name="Standard"><style:header><text:p>Page header</text:p></style:header></style:master-page></office:master-styles>
<office:body><office:text><text:p>Dear reader,</text:p><text:p>Goodbye.</text:p></office:text></office:body>
</office:document>
EOF

# --- Office Open XML parts.
ooxml_core() { # DIR
    mkdir -p "$1/docProps"
    cat > "$1/docProps/core.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<dc:title>$2</dc:title><dc:subject>Reports</dc:subject><dc:creator>Alice Example</dc:creator>
<cp:keywords>alpha, beta</cp:keywords><dc:description>Written for the tests.</dc:description>
<dc:language>de-DE</dc:language><cp:lastModifiedBy>Bob</cp:lastModifiedBy>
<dcterms:created xsi:type="dcterms:W3CDTF">2021-06-07T08:09:10Z</dcterms:created>
</cp:coreProperties>
EOF
}
ooxml_rels() { # DIR MAINPART
    mkdir -p "$1/_rels"
    cat > "$1/_rels/.rels" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="$2"/>
</Relationships>
EOF
    echo '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>' > "$1/[Content_Types].xml"
}
ooxml_app() { # DIR EXTRA-ELEMENTS
    cat > "$1/docProps/app.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>Microsoft Office Word</Application>$2<AppVersion>16.0000</AppVersion></Properties>
EOF
}
W='xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" xmlns:wps="http://schemas.microsoft.com/office/word/2010/wordprocessingShape"'

# --- report.docx: a deleted run, a tab, a break, and a text box whose fallback copy must not be read twice.
d=$work/docx; mkdir -p "$d/word"
ooxml_rels "$d" word/document.xml; ooxml_core "$d" "Annual Report"; ooxml_app "$d" '<Pages>3</Pages><Words>42</Words><Lines>7</Lines>'
cat > "$d/word/document.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:document $W><w:body>
<w:p><w:r><w:t>First</w:t></w:r><w:r><w:t xml:space="preserve"> paragraph</w:t></w:r><w:del><w:r><w:delText> removed</w:delText></w:r></w:del></w:p>
<w:p><w:r><w:t>Left</w:t><w:tab/><w:t>right</w:t><w:br/><w:t>below</w:t></w:r>
<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wps:txbx><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent></wps:txbx></w:drawing></mc:Choice>
<mc:Fallback><w:pict><w:txbxContent><w:p><w:r><w:t>Boxed</w:t></w:r></w:p></w:txbxContent></w:pict></mc:Fallback></mc:AlternateContent></w:r></w:p>
<w:p/>
<w:p><w:r><w:t>Last</w:t></w:r></w:p>
</w:body></w:document>
EOF
package report.docx "$d"

# --- book.xlsx: the workbook lists its second sheet part first; shared, inline and number cells.
d=$work/xlsx; mkdir -p "$d/xl/worksheets" "$d/xl/_rels"
ooxml_rels "$d" xl/workbook.xml; ooxml_core "$d" "Ledger"; ooxml_app "$d" ''
sed -i 's|Microsoft Office Word|Microsoft Excel|' "$d/docProps/app.xml"
X='xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
cat > "$d/xl/workbook.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<workbook $X><sheets><sheet name="Summary" sheetId="2" r:id="rId2"/><sheet name="Data" sheetId="1" r:id="rId1"/></sheets></workbook>
EOF
cat > "$d/xl/_rels/workbook.xml.rels" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/>
<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet2.xml"/>
<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>
</Relationships>
EOF
cat > "$d/xl/sharedStrings.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<sst $X count="3" uniqueCount="3"><si><t>Apples</t></si><si><r><t>Pea</t></r><r><t>rs</t></r></si><si><t>Total</t><rPh><t>ignored</t></rPh></si></sst>
EOF
cat > "$d/xl/worksheets/sheet1.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet $X><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>3</v></c></row><row r="2"><c r="A2" t="s"><v>1</v></c><c r="B2" t="b"><v>1</v></c></row></sheetData></worksheet>
EOF
cat > "$d/xl/worksheets/sheet2.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<worksheet $X><sheetData><row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1" t="inlineStr"><is><t>Inline note</t></is></c><c r="C1"><f>SUM(Data!B1:B2)</f><v>3</v></c><c r="D1" t="s"><v>99</v></c></row></sheetData></worksheet>
EOF
package book.xlsx "$d"

# --- deck.pptx: the presentation lists slide2.xml before slide1.xml.
d=$work/pptx; mkdir -p "$d/ppt/slides" "$d/ppt/_rels"
ooxml_rels "$d" ppt/presentation.xml; ooxml_core "$d" "Launch Deck"; ooxml_app "$d" '<Slides>2</Slides>'
sed -i 's|Microsoft Office Word|Microsoft Office PowerPoint|' "$d/docProps/app.xml"
cat > "$d/ppt/presentation.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:sldIdLst><p:sldId id="256" r:id="rId7"/><p:sldId id="257" r:id="rId6"/></p:sldIdLst></p:presentation>
EOF
cat > "$d/ppt/_rels/presentation.xml.rels" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>
<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="/ppt/slides/slide2.xml"/>
</Relationships>
EOF
for n in 1 2; do
    [ $n = 2 ] && words='<a:p><a:r><a:t>Opening</a:t></a:r></a:p><a:p><a:r><a:t>Agenda</a:t></a:r><a:br/><a:r><a:t>today</a:t></a:r></a:p>' || words='<a:p><a:r><a:t>Closing</a:t></a:r></a:p>'
    cat > "$d/ppt/slides/slide$n.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:cSld><p:spTree><p:sp><p:txBody>$words</p:txBody></p:sp></p:spTree></p:cSld></p:sld>
EOF
done
package deck.pptx "$d"

# --- drawing.vsdx: a Visio drawing whose page list names its second page first and
# holds a background page, which is not counted; the shapes' text between run markers.
d=$work/vsdx; mkdir -p "$d/visio/_rels" "$d/visio/pages/_rels"
ooxml_rels "$d" visio/document.xml; ooxml_core "$d" "Site Plan"; ooxml_app "$d" ''
sed -i 's|Microsoft Office Word|Microsoft Visio|' "$d/docProps/app.xml"
V='xmlns="http://schemas.microsoft.com/office/visio/2012/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"'
cat > "$d/visio/document.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<VisioDocument $V><DocumentSettings/></VisioDocument>
EOF
cat > "$d/visio/_rels/document.xml.rels" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.microsoft.com/visio/2010/relationships/pages" Target="pages/pages.xml"/>
</Relationships>
EOF
cat > "$d/visio/pages/pages.xml" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Pages $V>
<Page ID="4" NameU="Ground floor" Name="Ground floor" BackPage="6"><PageSheet/><Rel r:id="rId2"/></Page>
<Page ID="0" NameU="First floor" Name="First floor" BackPage="6"><Rel r:id="rId1"/></Page>
<Page ID="6" NameU="Frame" Name="Frame" Background="1"><Rel r:id="rId3"/></Page>
</Pages>
EOF
cat > "$d/visio/pages/_rels/pages.xml.rels" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1" Type="http://schemas.microsoft.com/visio/2010/relationships/page" Target="page1.xml"/>
<Relationship Id="rId2" Type="http://schemas.microsoft.com/visio/2010/relationships/page" Target="page2.xml"/>
<Relationship Id="rId3" Type="http://schemas.microsoft.com/visio/2010/relationships/page" Target="page3.xml"/>
</Relationships>
EOF
visio_page() { # FILE TEXT
    cat > "$d/visio/pages/$1" <<EOF
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<PageContents $V><Shapes><Shape ID="1" Type="Shape"><Cell N="PinX" V="1"/><Text>$2</Text></Shape></Shapes></PageContents>
EOF
}
visio_page page1.xml '<cp IX="0"/>Stairs'
visio_page page2.xml '<cp IX="0"/>Front <cp IX="1"/>door'
visio_page page3.xml 'Drawn by the tests'
package drawing.vsdx "$d"

# --- document.xps and document.oxps: the core properties; pages listed by the fixed
# documents of the sequence, their text in glyph runs (one escaped by "{}").
xps_package() { # OUT DIR NAMESPACE REPRESENTATION-TYPE PAGE-TEXTS...
    local out=$1 d=$2 ns=$3 representation=$4
    shift 4
    mkdir -p "$d/_rels" "$d/Documents/1/Pages"
    ooxml_core "$d" "Printed Letter"
    cat > "$d/_rels/.rels" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="R0" Type="$representation" Target="/FixedDocumentSequence.fdseq"/>
<Relationship Id="R1" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="/docProps/core.xml"/>
</Relationships>
EOF
    echo '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>' > "$d/[Content_Types].xml"
    echo "<FixedDocumentSequence xmlns=\"$ns\"><DocumentReference Source=\"/Documents/1/FixedDocument.fdoc\"/></FixedDocumentSequence>" \
        > "$d/FixedDocumentSequence.fdseq"
    local contents='' n=0 text
    for text in "$@"; do
        n=$((n + 1))
        contents+="<PageContent Source=\"Pages/$n.fpage\"/>"
        echo "<FixedPage xmlns=\"$ns\" Width=\"816\" Height=\"1056\" xml:lang=\"en-US\"><Canvas>$text</Canvas></FixedPage>" \
            > "$d/Documents/1/Pages/$n.fpage"
    done
    echo "<FixedDocument xmlns=\"$ns\">$contents</FixedDocument>" > "$d/Documents/1/FixedDocument.fdoc"
    package "$out" "$d"
}
glyphs() { echo "<Glyphs OriginX=\"96\" OriginY=\"96\" FontRenderingEmSize=\"12\" FontUri=\"/Resources/font.odttf\" UnicodeString=\"$1\"/>"; }
xps_package document.xps "$work/xps" http://schemas.microsoft.com/xps/2005/06 \
    http://schemas.microsoft.com/xps/2005/06/fixedrepresentation "$(glyphs 'Dear reader,')$(glyphs '{}{curly} braces')" "$(glyphs 'Goodbye.')"
xps_package document.oxps "$work/oxps" http://schemas.openxps.org/oxps/v1.0 \
    http://schemas.openxps.org/oxps/v1.0/fixedrepresentation "$(glyphs 'Open edition')"

# --- iWork: report.pages and talk.key in the 2009 format (metadata in the index XML,
# before the content), budget.numbers in the format since 2013 (protocol buffers in
# Index/*.iwa, here a stand-in of a few bytes, the index entry first as the type's magic expects).
iwork_metadata() { # PREFIX
    cat <<EOF
<$1:metadata><sf:authors><sf:string sfa:string="Ann Author"/><sf:string sfa:string="Ben Coauthor"/></sf:authors>
<sf:title><sf:string sfa:string="Quarterly Review"/></sf:title><sf:keywords><sf:string sfa:string="sales, review"/></sf:keywords>
<sf:comment><sf:string sfa:string="Draft for the board."/></sf:comment><sf:copyright><sf:string sfa:string="© 2024 Example Ltd"/></sf:copyright>
<sf:projects><sf:string sfa:string="Not a field"/></sf:projects></$1:metadata>
EOF
}
SF='xmlns:sf="http://developer.apple.com/namespaces/sf" xmlns:sfa="http://developer.apple.com/namespaces/sfa"'
d=$work/pages; mkdir -p "$d"
cat > "$d/index.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<sl:document xmlns:sl="http://developer.apple.com/namespaces/sl" $SF sl:version="92008102400">
<sl:publication-info/>$(iwork_metadata sl)
<sf:text-storage sf:kind="body"><sf:text-body><sf:p>Body text</sf:p></sf:text-body></sf:text-storage>
<sl:metadata><sf:title><sf:string sfa:string="A second metadata element is not read"/></sf:title></sl:metadata>
</sl:document>
EOF
package report.pages "$d"
d=$work/key; mkdir -p "$d"
cat > "$d/index.apxl" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<key:presentation xmlns:key="http://developer.apple.com/namespaces/keynote2" $SF key:version="92008102400">
$(iwork_metadata key)<key:slide-list><key:slide/><key:slide/></key:slide-list>
</key:presentation>
EOF
package talk.key "$d"
d=$work/numbers; mkdir -p "$d/Index" "$d/Metadata"
printf '\000\011\000\000\010\001\022\003abc' > "$d/Index/Document.iwa"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<plist version="1.0"><dict><key>isMultiPage</key><false/></dict></plist>\n' > "$d/Metadata/Properties.plist"
find "$d" -exec touch -d '2024-01-01 00:00:00 UTC' {} +
rm -f budget.numbers
(cd "$d" && zip -q -X -0 "$OLDPWD/budget.numbers" Index/Document.iwa Metadata/Properties.plist)

# --- LibreOffice's own output, for the structure real files have: the flat letter
# saved as a packaged document, and text.odt saved as Word (its footnote moves to
# word/footnotes.xml, which is not read, and LibreOffice turns the deleted change
# into a plain paragraph). Needs: libreoffice-writer-nogui.
export HOME=$work/home
libreoffice --headless --convert-to odt --outdir "$work/lo" text.fodt >/dev/null 2>&1
libreoffice --headless --convert-to docx --outdir "$work/lo" text.odt >/dev/null 2>&1
cp "$work/lo/text.odt" libreoffice.odt
cp "$work/lo/text.docx" libreoffice.docx
