# Appends to a PDF an incremental update that signs it, the way signing tools
# lay it out: a signature field in a new AcroForm of the catalog, whose value's
# /ByteRange covers the whole file but for the /Contents hole. The signature
# bytes are zeros (no real certificate): what matters is that it is there.
# Usage: craft-signed.py INPUT OUTPUT
import re
import sys

data = open(sys.argv[1], "rb").read()
catalog = re.search(rb"\n1 0 obj\s*<<(.*?)>>\s*endobj", data, re.S).group(1)
size = int(re.search(rb"/Size (\d+)", data).group(1))
previous = int(re.findall(rb"startxref\s+(\d+)", data)[-1])
info = re.search(rb"/Info (\d+ \d+ R)", data).group(1)
identifier = re.search(rb"/ID \[(<[0-9A-Fa-f]+>)", data).group(1)
field, signature = size, size + 1
hole = b"0" * 4096
objects = {
    1: b"<<" + catalog + b"/AcroForm<</Fields[%d 0 R]/SigFlags 3>>>>" % field,
    field: b"<</FT/Sig/T(Signature1)/V %d 0 R/Type/Annot/Subtype/Widget/Rect[0 0 0 0]/F 132>>" % signature,
    signature: b"<</Type/Sig/Filter/Adobe.PPKLite/SubFilter/adbe.pkcs7.detached"
               b"/ByteRange[0 0000000000 0000000000 0000000000]/Contents<" + hole + b">>>",
}
out = bytearray(data if data.endswith(b"\n") else data + b"\n")
offsets = {}
for number in sorted(objects):
    offsets[number] = len(out)
    out += b"%d 0 obj\n" % number + objects[number] + b"\nendobj\n"
xref = len(out)
out += b"xref\n0 1\n0000000000 65535 f \n1 1\n%010d 00000 n \n" % offsets[1]
out += b"%d 2\n%010d 00000 n \n%010d 00000 n \n" % (field, offsets[field], offsets[signature])
out += b"trailer\n<</Size %d/Root 1 0 R/Info %s/Prev %d/ID[%s%s]>>\nstartxref\n%d\n%%%%EOF\n" % (
    signature + 1, info, previous, identifier, identifier, xref)
# The byte range: everything before the "<" of /Contents and after its ">".
start = out.index(b"/Contents<" + hole) + len(b"/Contents")
end = start + len(hole) + 2
byte_range = b"[0 %010d %010d %010d]" % (start, end, len(out) - end)
placeholder = b"[0 0000000000 0000000000 0000000000]"
out[out.index(placeholder):out.index(placeholder) + len(placeholder)] = byte_range
open(sys.argv[2], "wb").write(bytes(out))
