# Appends to a PDF an incremental update with new document information, of KIND:
# - deep: beside the author, a value nested 600 arrays deep: poppler reads the
#   author, qpdf gives up on the whole dictionary (it refuses nesting beyond 500);
# - encodings: text strings in each encoding the format allows, and one it does
#   not: a UTF-16LE title after its byte order mark, with a terminating NUL; a
#   subject in PDFDocEncoding (a bullet, an e acute, a euro sign); keywords in
#   UTF-16BE that end on a lone byte.
# Usage: craft-info.py KIND INPUT OUTPUT
import re
import sys


def utf16(text, codec, mark):
    return b"<" + mark + text.encode(codec).hex().upper().encode() + b">"


INFO = {
    "deep": b"<</Title(Deep information)/Author(Jane Doe)/Subject(Kept as it is)/Deep " + b"[" * 600 + b"]" * 600 + b">>",
    "encodings": b"<</Title" + utf16("Liste\0", "utf-16-le", b"FFFE") + b"/Subject(\\200 Caf\\351 \\240 5)/Keywords"
    + utf16("A,B", "utf-16-be", b"FEFF")[:-1] + b"00>>>",
}

kind, source, target = sys.argv[1:4]
data = open(source, "rb").read()
size = int(re.search(rb"/Size (\d+)", data).group(1))
previous = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
root = re.search(rb"/Root (\d+ \d+ R)", data).group(1)
out = bytearray(data if data.endswith(b"\n") else data + b"\n")
offset = len(out)
out += b"%d 0 obj\n" % size + INFO[kind] + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 1\n0000000000 65535 f \n%d 1\n%010d 00000 n \n" % (size, offset)
out += b"trailer\n<</Size %d/Root %s/Info %d 0 R/Prev %d>>\nstartxref\n%d\n%%%%EOF\n" % (size + 1, root, size, previous, xref)
open(target, "wb").write(bytes(out))
