#!/bin/sh
# Writes the XML fixtures: each a small document of one dialect, written by hand
# here (no tool is needed), with the values the test expects.
set -e
cd "$(dirname "$0")"

# Generic XML: a language on the root; comments, instructions and a script's code are no text.
cat > notes.xml <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>
<!-- a comment is no text -->
<notes xml:lang="de-AT">
  <?render fast?>
  <note id="1"><to>Anna</to><from>Jörg</from><body>Treffen um <em>acht</em>, bitte pünktlich!</body></note>
  <note id="2"><body><![CDATA[Zwei < drei]]></body></note>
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
