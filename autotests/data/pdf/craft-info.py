# Appends to a PDF an incremental update whose new document information holds,
# beside the author, a value nested 600 arrays deep: poppler reads the author,
# qpdf gives up on the whole dictionary (it refuses nesting beyond 500).
# Usage: craft-deep-info.py INPUT OUTPUT
import re
import sys

data = open(sys.argv[1], "rb").read()
size = int(re.search(rb"/Size (\d+)", data).group(1))
previous = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
root = re.search(rb"/Root (\d+ \d+ R)", data).group(1)
info = b"<</Title(Deep information)/Author(Jane Doe)/Subject(Kept as it is)/Deep " + b"[" * 600 + b"]" * 600 + b">>"
out = bytearray(data if data.endswith(b"\n") else data + b"\n")
offset = len(out)
out += b"%d 0 obj\n" % size + info + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n" % (size, offset)
out += b"trailer\n<</Size %d/Root %s/Info %d 0 R/Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (size + 1, root, size, previous, xref)
open(sys.argv[2], "wb").write(bytes(out))
