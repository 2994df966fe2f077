# Writes a PDF whose cross-reference table places the catalog's metadata stream
# wrongly, so that reading the stream makes poppler rebuild the table; the file
# then ends with a second trailer, without Info, which the rebuilt table takes.
# The document information is read only as the table first was.
# Usage: craft-repair.py OUTPUT
import sys

objects = [b"<</Type/Catalog/Pages 2 0 R/Metadata 3 0 R>>", b"<</Type/Pages/Kids[]/Count 0>>",
           b"<</Type/Metadata/Subtype/XML/Length 5>>stream\nhello\nendstream",
           b"<</Title(Read before the repair)/Producer(craft-repair.py)>>"]
out = b"%PDF-1.4\n"
offsets = []
for number, body in enumerate(objects, 1):
    offsets.append(len(out))
    out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
xref = len(out)
offsets[2] += 3  # inside the stream's object, not at its start
out += b"xref\n0 5\n0000000000 65535 f \n" + b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
out += b"trailer\n<</Size 5/Root 1 0 R/Info 4 0 R>>\nstartxref\n%d\n%%%%EOF\n" % xref
out += b"trailer\n<</Size 5/Root 1 0 R>>\n"
open(sys.argv[1], "wb").write(out)
