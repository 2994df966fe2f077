#!/bin/sh
# Writes the XML fixtures: each a small document of one dialect, written by hand
# here, with the values the test expects; gzip packs the diagram.
set -e
cd "$(dirname "$0")"

# Generic XML: a language on the root; comments, instructions and a script's code are no
# text; the spaces and line breaks within a text collapse.
cat > notes.xml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment is no text -->
<notes xml:lang="de-AT">
  <?render fast?>
  <note id="1"><to>Anna</to><from>Jörg</from><body>Treffen um <em>acht</em>, bitte pünktlich!</body></note>
  <note id="2"><body><![CDATA[Zwei < drei]]></body><body>über
      zwei   Zeilen</body></note>
  <script type="text/javascript"><![CDATA[if (a < b) { run(); }]]></script>
  <count>12</count><count>13</count>
</notes>
EOF

# Well-formed up to a mismatched tag: what comes before it is kept.
cat > broken.xml <<'EOF'
<?xml version="1.0"?>
<log><entry>Erster Eintrag</entry><entry>Zweiter Eintrag</wrong><entry>Dritter</entry></log>
EOF

# RSS 2.0: the channel's metadata, the items' titles and summaries (escaped HTML).
cat > news.rss <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<rss version="2.0" xmlns:dc="http://purl.org/dc/elements/1.1/">
  <channel>
    <title>Harbour   News</title>
    <link>http://harbour.example/</link>
    <description>What happens at the &lt;b&gt;harbour&lt;/b&gt; &amp; around it</description>
    <language>en-gb</language>
    <copyright>Copyright 2024 Harbour Press</copyright>
    <managingEditor>editor@harbour.example (Mary Pike)</managingEditor>
    <pubDate>Tue, 05 Mar 2024 14:30:00 GMT</pubDate>
    <lastBuildDate>Wed, 06 Mar 2024 08:00:00 GMT</lastBuildDate>
    <generator>Quill Feeds 1.2</generator>
    <image><title>Harbour logo</title><url>http://harbour.example/logo.png</url></image>
    <item>
      <title>Ferry runs late</title>
      <link>http://harbour.example/ferry</link>
      <description>&lt;p&gt;Fog kept the &lt;i&gt;ferry&lt;/i&gt; in port.&lt;/p&gt;</description>
      <guid>http://harbour.example/ferry</guid>
    </item>
    <item>
      <title>Fish market opens</title>
      <description><![CDATA[Fresh <b>cod</b> every morning.]]></description>
    </item>
  </channel>
</rss>
EOF

# Atom 1.0, with a language on the root.
cat > updates.atom <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<feed xmlns="http://www.w3.org/2005/Atom" xml:lang="fr">
  <title>Journal du port</title>
  <subtitle type="html">Les &lt;em&gt;nouvelles&lt;/em&gt; du quai</subtitle>
  <link href="http://port.example/"/>
  <updated>2024-03-05T14:30:00Z</updated>
  <author><name>Marie Brochet</name><email>marie@port.example</email></author>
  <rights>© 2024 Port Presse</rights>
  <generator uri="http://quill.example/" version="2.0">Quill</generator>
  <id>urn:uuid:60a76c80-d399-11d9-b93C-0003939e0af6</id>
  <entry>
    <title>Le bac est en retard</title>
    <id>urn:uuid:1225c695-cfb8-4ebb-aaaa-80da344efa6a</id>
    <updated>2024-03-05T12:00:00Z</updated>
    <summary>Le brouillard retient le bac.</summary>
  </entry>
</feed>
EOF

# OPML: the outline's texts are attributes, nested.
cat > reading.opml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<opml version="2.0">
  <head>
    <title>Reading list</title>
    <dateCreated>Mon, 04 Mar 2024 09:15:00 GMT</dateCreated>
    <ownerName>Mary Pike</ownerName>
    <ownerEmail>mary@harbour.example</ownerEmail>
  </head>
  <body>
    <outline text="Boats">
      <outline text="Sailing ships" type="link" url="http://ships.example/"/>
      <outline text="Ferries"/>
    </outline>
    <outline text="Weather"/>
  </body>
</opml>
EOF

# DocBook 5: metadata in <info>, the body's text.
cat > guide.dbk <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<article xmlns="http://docbook.org/ns/docbook" version="5.0" xml:lang="en">
  <info>
    <title>Knots for Beginners</title>
    <author><personname><firstname>Ada</firstname><surname>Quill</surname></personname>
      <affiliation><orgname>Harbour School</orgname></affiliation></author>
    <author><personname>Bo Lind</personname></author>
    <date>2023-11-02</date>
    <abstract><para>Six knots.</para><para>One afternoon.</para></abstract>
    <keywordset><keyword>knots</keyword><keyword>sailing</keyword></keywordset>
    <copyright><year>2023</year><holder>Harbour School</holder></copyright>
    <releaseinfo>Draft 3</releaseinfo>
  </info>
  <section>
    <title>The bowline</title>
    <para>Make a <emphasis>loop</emphasis>, then pass the end through.</para>
  </section>
</article>
EOF

# DocBook 4: no namespace, an info element of its root's kind, told by its document type.
cat > manual.xml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE book PUBLIC "-//OASIS//DTD DocBook XML V4.5//EN" "http://www.oasis-open.org/docbook/xml/4.5/docbookx.dtd">
<book lang="sv">
  <bookinfo>
    <title>Båtens handbok</title>
    <authorgroup>
      <author><firstname>Sven</firstname><surname>Ek</surname><email>sven@example.org</email></author>
    </authorgroup>
    <pubdate>2022</pubdate>
  </bookinfo>
  <chapter><title>Motorn</title><para>Kontrollera oljan.</para></chapter>
</book>
EOF

# XBEL bookmarks: folder and bookmark titles, and the addresses.
cat > bookmarks.xbel <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<xbel version="1.0">
  <title>Harbour links</title>
  <desc>Links for the crew</desc>
  <folder>
    <title>Weather</title>
    <bookmark href="http://tides.example/"><title>Tide tables</title><desc>daily</desc></bookmark>
  </folder>
  <bookmark href="http://charts.example/"><title>Charts</title></bookmark>
</xbel>
EOF

# KML: the document's name and description, placemarks' names (one in a folder); no coordinates.
cat > harbours.kml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2">
  <Document>
    <name>North Sea harbours</name>
    <description><![CDATA[Harbours <b>worth</b> a stop]]></description>
    <Placemark><name>Esbjerg</name><Point><coordinates>8.45,55.47,0</coordinates></Point></Placemark>
    <Folder>
      <name>Small ones</name>
      <Placemark><name>Fanø</name><Point><coordinates>8.40,55.44,0</coordinates></Point></Placemark>
    </Folder>
  </Document>
</kml>
EOF

# GPX 1.1: metadata, waypoint, route and track names; the points' positions are no location of the file.
cat > walk.gpx <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="Quill Tracks" xmlns="http://www.topografix.com/GPX/1/1">
  <metadata>
    <name>Dune walk</name>
    <desc>Along the dunes and back</desc>
    <author><name>Bo Lind</name><email id="bo" domain="example.org"/></author>
    <time>2024-05-01T07:30:00Z</time>
    <keywords>dunes, walking</keywords>
  </metadata>
  <wpt lat="55.44" lon="8.40"><name>Car park</name><ele>3</ele></wpt>
  <rte><name>Way out</name><rtept lat="55.45" lon="8.41"/></rte>
  <trk><name>Way back</name><trkseg><trkpt lat="55.46" lon="8.42"><ele>5</ele><time>2024-05-01T08:00:00Z</time></trkpt></trkseg></trk>
</gpx>
EOF

# GPX 1.0: the same fields under the root.
cat > old.gpx <<'EOF'
<?xml version="1.0"?>
<gpx version="1.0" creator="Quill Tracks" xmlns="http://www.topografix.com/GPX/1/0">
  <name>Harbour loop</name>
  <author>Mary Pike</author>
  <time>2003-07-14T10:00:00Z</time>
  <wpt lat="55.47" lon="8.45"><name>Pier</name></wpt>
</gpx>
EOF

# SMIL: metadata in the head's meta elements; no text.
cat > show.smil <<'EOF'
<?xml version="1.0"?>
<smil xmlns="http://www.w3.org/ns/SMIL" version="3.0">
  <head>
    <meta name="title" content="Harbour slides"/>
    <meta name="author" content="Mary Pike"/>
    <meta name="copyright" content="2024 Harbour Press"/>
    <layout><root-layout width="640" height="480"/></layout>
  </head>
  <body><seq><img src="one.png" dur="5s"/><img src="two.png" dur="5s"/></seq></body>
</smil>
EOF

# XSL-FO: the blocks' text, not the page masters'.
cat > leaflet.fo <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<fo:root xmlns:fo="http://www.w3.org/1999/XSL/Format">
  <fo:layout-master-set>
    <fo:simple-page-master master-name="A4" page-width="210mm" page-height="297mm"><fo:region-body/></fo:simple-page-master>
  </fo:layout-master-set>
  <fo:page-sequence master-reference="A4">
    <fo:flow flow-name="xsl-region-body">
      <fo:block font-size="18pt">Open day</fo:block>
      <fo:block>Boats to see, <fo:inline font-weight="bold">free</fo:inline>.</fo:block>
    </fo:flow>
  </fo:page-sequence>
</fo:root>
EOF

# XLIFF 1.2: four units, one translated, one a draft, one new, one without a target.
cat > strings.xlf <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<xliff version="1.2" xmlns="urn:oasis:names:tc:xliff:document:1.2">
  <file source-language="en" target-language="de" datatype="plaintext" original="app">
    <header><note>Header notes are no text</note></header>
    <body>
      <trans-unit id="1"><source>Open</source><target state="translated">Öffnen</target></trans-unit>
      <group id="menu">
        <trans-unit id="2"><source>Close</source><target state="needs-review-translation">Schliessen</target></trans-unit>
        <trans-unit id="3"><source>Save</source><target state="new"></target></trans-unit>
      </group>
      <trans-unit id="4"><source>Quit</source></trans-unit>
    </body>
  </file>
</xliff>
EOF

# XLIFF 2.0: states on the segments; two units, one of two segments.
cat > strings2.xlf <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<xliff xmlns="urn:oasis:names:tc:xliff:document:2.0" version="2.0" srcLang="en" trgLang="fr">
  <file id="f1">
    <unit id="1">
      <segment state="final"><source>Open</source><target>Ouvrir</target></segment>
      <segment state="initial"><source>Close</source></segment>
    </unit>
    <unit id="2"><segment state="translated"><source>Save</source><target>Enregistrer</target></segment></unit>
  </file>
</xliff>
EOF

# Qt Linguist: one finished, one unfinished draft, one untranslated, one obsolete message.
cat > app_de.ts <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE" sourcelanguage="en_US">
<context>
    <name>MainWindow</name>
    <message>
        <location filename="mainwindow.cpp" line="12"/>
        <source>Open</source>
        <translation>Öffnen</translation>
    </message>
    <message>
        <source>Close</source>
        <translation type="unfinished">Schliessen</translation>
    </message>
    <message>
        <source>Save</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Print</source>
        <translation type="vanished">Drucken</translation>
    </message>
</context>
</TS>
EOF

# MathML: the formula's text, not its TeX annotation.
cat > formula.mml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<math xmlns="http://www.w3.org/1998/Math/MathML">
  <semantics>
    <mrow><mi>E</mi><mo>=</mo><mi>m</mi><msup><mi>c</mi><mn>2</mn></msup></mrow>
    <annotation encoding="application/x-tex">E = mc^2</annotation>
  </semantics>
</math>
EOF

# GtkBuilder: the strings marked for translation, not the widgets' settings.
cat > dialog.glade <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<interface>
  <requires lib="gtk+" version="3.20"/>
  <object class="GtkDialog" id="dialog">
    <property name="title" translatable="yes">Set sail</property>
    <property name="modal">True</property>
    <child>
      <object class="GtkButton" id="ok">
        <property name="label" translatable="yes">Cast off</property>
        <property name="visible">True</property>
      </object>
    </child>
  </object>
</interface>
EOF

# Qt Designer: the author, and the strings not marked as untranslatable.
cat > form.ui <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <author>Ada Quill</author>
 <class>Form</class>
 <widget class="QWidget" name="Form">
  <property name="windowTitle"><string>Harbour master</string></property>
  <widget class="QLabel" name="label">
   <property name="text"><string>Berth number</string></property>
   <property name="objectName"><string notr="true">berthLabel</string></property>
  </widget>
 </widget>
 <resources/>
 <connections/>
</ui>
EOF

# XUL: the window's title and the widgets' labels; the script is no text.
cat > prefs.xul <<'EOF'
<?xml version="1.0"?>
<window xmlns="http://www.mozilla.org/keymaster/gatekeeper/there.is.only.xul" title="Harbour settings" id="prefs">
  <script type="application/javascript"><![CDATA[function ok() { return true; }]]></script>
  <vbox>
    <checkbox label="Show tides" checked="true"/>
    <description>Times are local.</description>
    <button label="Done" oncommand="ok()"/>
  </vbox>
</window>
EOF

# JNLP: title, vendor as publisher, the first description.
cat > launch.jnlp <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<jnlp spec="1.0+" codebase="http://apps.example/" href="launch.jnlp">
  <information>
    <title>Tide Clock</title>
    <vendor>Harbour Software</vendor>
    <description>Shows the tides</description>
    <description kind="short">Tides</description>
  </information>
  <resources><j2se version="1.8+"/><jar href="tideclock.jar"/></resources>
  <application-desc main-class="example.TideClock"/>
</jnlp>
EOF

# NZB: the head's title, the files' subjects; the segments' message ids are no text.
cat > files.nzb <<'EOF'
<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE nzb PUBLIC "-//newzBin//DTD NZB 1.1//EN" "http://www.newzbin.com/DTD/nzb/nzb-1.1.dtd">
<nzb xmlns="http://www.newzbin.com/DTD/2003/nzb">
  <head><meta type="title">Harbour photos</meta></head>
  <file poster="mary@example.org" date="1709650000" subject="harbour photos part 1 of 2">
    <groups><group>alt.binaries.pictures.boats</group></groups>
    <segments><segment bytes="1024" number="1">part1of2.abc@news.example</segment></segments>
  </file>
</nzb>
EOF

# Maven: name, description, the developers; the address as text, not the dependencies.
cat > pom.xml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>org.example</groupId>
  <artifactId>tideclock</artifactId>
  <version>1.0</version>
  <name>Tide Clock</name>
  <description>Shows the tides of a harbour</description>
  <url>http://tides.example/clock</url>
  <developers><developer><id>ada</id><name>Ada Quill</name></developer></developers>
  <dependencies><dependency><groupId>junit</groupId><artifactId>junit</artifactId></dependency></dependencies>
</project>
EOF

# Dia: a gzip-compressed diagram; the shapes' strings, without Dia's '#' quotes.
cat > chart.dia.xml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<dia:diagram xmlns:dia="http://www.lysator.liu.se/~alla/dia/">
  <dia:diagramdata><dia:attribute name="background"><dia:color val="#ffffff"/></dia:attribute></dia:diagramdata>
  <dia:layer name="Background" visible="true">
    <dia:object type="Flowchart - Box" version="0" id="O0">
      <dia:attribute name="text"><dia:composite type="text">
        <dia:attribute name="string"><dia:string>#Load the boat#</dia:string></dia:attribute>
      </dia:composite></dia:attribute>
    </dia:object>
    <dia:object type="Standard - Text" version="1" id="O1">
      <dia:attribute name="text"><dia:composite type="text">
        <dia:attribute name="string"><dia:string>#Sail#</dia:string></dia:attribute>
      </dia:composite></dia:attribute>
    </dia:object>
  </dia:layer>
</dia:diagram>
EOF
gzip -n -9 -c chart.dia.xml > chart.dia
rm chart.dia.xml

# WML: the cards' titles and text, not the head.
cat > menu.wml <<'EOF'
<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
  <head><meta http-equiv="Cache-Control" content="max-age=0"/></head>
  <card id="main" title="Harbour">
    <p>Ferry times <a href="#times">here</a>.</p>
  </card>
  <card id="times" title="Times"><p>Every hour.</p></card>
</wml>
EOF
