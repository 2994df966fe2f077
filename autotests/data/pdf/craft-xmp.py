# Appends to a PDF an incremental update that replaces its XMP metadata stream
# with a hand-written packet: values the document information has no entry for
# (rights, usage terms, description, publisher), ones it lacks here (authors,
# keywords, creator tool, language), one it has (title, creation date), and
# simple properties written both as elements and as attributes.
# Usage: craft-xmp.py INPUT OUTPUT
import re
import sys

PACKET = """<?xpacket begin="\ufeff" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/">
<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:xmp="http://ns.adobe.com/xap/1.0/"
  xmlns:xmpRights="http://ns.adobe.com/xap/1.0/rights/" xmp:CreatorTool="Hand-written packet" xmp:CreateDate="2021-01-01T00:00:00Z">
<dc:title><rdf:Alt><rdf:li xml:lang="x-default">Not the title: the document information has one</rdf:li></rdf:Alt></dc:title>
<dc:description><rdf:Alt><rdf:li xml:lang="de">Nur im Paket</rdf:li><rdf:li xml:lang="x-default">Held only in the packet</rdf:li></rdf:Alt></dc:description>
<dc:rights><rdf:Alt><rdf:li xml:lang="en">\u00a9 2024 Jane Doe, some rights reserved</rdf:li></rdf:Alt></dc:rights>
<xmpRights:UsageTerms><rdf:Alt><rdf:li xml:lang="x-default">CC BY 4.0</rdf:li></rdf:Alt></xmpRights:UsageTerms>
<dc:creator><rdf:Seq><rdf:li>Jane Doe</rdf:li><rdf:li>John Roe</rdf:li></rdf:Seq></dc:creator>
<dc:subject><rdf:Bag><rdf:li>packets</rdf:li><rdf:li>rights</rdf:li></rdf:Bag></dc:subject>
<dc:publisher><rdf:Bag><rdf:li>Example Press</rdf:li></rdf:Bag></dc:publisher>
<dc:language><rdf:Bag><rdf:li>fr-CA</rdf:li></rdf:Bag></dc:language>
</rdf:Description>
</rdf:RDF>
</x:xmpmeta>
<?xpacket end="w"?>""".encode("utf-8")

data = open(sys.argv[1], "rb").read()
size = int(re.search(rb"/Size (\d+)", data).group(1))
previous = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
root = re.search(rb"/Root (\d+ \d+ R)", data).group(1)
info = re.search(rb"/Info (\d+ \d+ R)", data).group(1)
metadata = int(re.search(rb"/Metadata (\d+) 0 R", data).group(1))
out = bytearray(data if data.endswith(b"\n") else data + b"\n")
offset = len(out)
out += b"%d 0 obj\n<</Type/Metadata/Subtype/XML/Length %d>>stream\n" % (metadata, len(PACKET)) + PACKET + b"\nendstream\nendobj\n"
xref = len(out)
out += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n" % (metadata, offset)
out += b"trailer\n<</Size %d/Root %s/Info %s/Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (size, root, info, previous, xref)
open(sys.argv[2], "wb").write(bytes(out))
