#!/usr/bin/env bash
# Makes the iWork fixtures of the format in use since 2013: zip packages whose
# Index/*.iwa entries hold protocol-buffer messages in snappy-compressed chunks.
# No Debian tool writes them, so the Python below builds every layer by hand:
# the zip (stored entries), the chunk framing (one literal-only snappy block a
# chunk), the object headers and the messages, with only the objects a reader
# needs to find the document, its text and its slides or sheets.
# Needs: python3.
set -euo pipefail
cd "$(dirname "$0")"
mkdir -p streams
python3 - <<'EOF'
import struct, zipfile

def varint(n):
    out = bytearray()
    while True:
        byte = n & 0x7f
        n >>= 7
        if n:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)

def field(number, value):
    """One protocol-buffer field: an int as a varint, bytes or str as length-delimited."""
    if isinstance(value, int):
        return varint(number << 3) + varint(value)
    if isinstance(value, str):
        value = value.encode("utf-8")
    return varint(number << 3 | 2) + varint(len(value)) + value

def message(*fields):
    return b"".join(field(number, value) for number, value in fields)

def ref(identifier):
    """A reference to another object: a message whose field 1 is its identifier."""
    return message((1, identifier))

def archive(objects):
    """Objects (identifier, type, payload) as an archive stream: for each, the
    length of its header, the header (identifier; type, versions, payload length),
    then the payload."""
    out = b""
    for identifier, kind, payload, *damage in objects:
        info = message((1, kind), (2, bytes([1, 0, 5])), (3, len(payload))) + b"".join(damage)
        header = message((1, identifier), (2, info))
        out += varint(len(header)) + header + payload
    return out

def snappy_literals(data):
    """A snappy block of literals only: the uncompressed length, then runs of at most 60 bytes."""
    out = varint(len(data))
    for start in range(0, len(data), 60):
        run = data[start:start + 60]
        out += bytes([(len(run) - 1) << 2]) + run
    return out

def iwa(objects, chunk=1024):
    """The archive stream in chunks: a zero byte, the block's length in three bytes, the block."""
    data = archive(objects)
    out = b""
    for start in range(0, len(data), chunk):
        block = snappy_literals(data[start:start + chunk])
        out += b"\0" + struct.pack("<I", len(block))[:3] + block
    return out

# The object index, object 2 of Index/Metadata.iwa: the component holding object 1.
metadata = iwa([(2, 11006, message((3, message((1, 1), (2, "Document")))))])

TEXT = 2001  # a text storage: its characters in field 3, paragraphs split by newlines

def package(name, document, framed=None):
    """A package of the document's objects (or of @framed, its Document.iwa as given);
    its document stream alone, unframed, goes to streams/ as a fuzzer's seed."""
    if framed is None:
        framed = iwa(document)
        with open("streams/" + name.split(".")[0] + ".stream", "wb") as seed:
            seed.write(archive(document))
    with zipfile.ZipFile(name, "w", zipfile.ZIP_STORED) as z:
        for entry, data in (("Index/Document.iwa", framed), ("Index/Metadata.iwa", metadata),
                            ("Metadata/DocumentIdentifier", b"00000000-0000-4000-8000-000000000000")):
            info = zipfile.ZipInfo(entry, date_time=(2024, 1, 1, 0, 0, 0))
            info.external_attr = 0o644 << 16
            z.writestr(info, data)

# report.pages: the document (type 10000) refers to its body text in field 4.
package("report.pages", [
    (1, 10000, message((4, ref(5)))),
    (5, TEXT, message((3, "Body text\nA second paragraph\tafter a tab\n"))),
])

# talk.key: the document (type 1) refers to the presentation in field 2, which
# refers to its slide list in field 3; the list (type 4) to its slides in field 2;
# a slide (type 5) to its title placeholder in 5 and its notes in 27.
def slide(number, title, notes=None):
    base = 100 * number
    objects = [
        (base, 5, message((5, ref(base + 1))) + (message((27, ref(base + 3))) if notes else b"")),
        # A title placeholder (type 7, kind 2): a drawable whose shape is in 1 and text in 2.
        (base + 1, 7, message((1, message((1, b""), (2, ref(base + 2)))), (2, 2))),
        (base + 2, TEXT, message((3, title))),
    ]
    if notes:
        objects += [(base + 3, 15, message((1, ref(base + 4)))), (base + 4, TEXT, message((3, notes)))]
    return objects

package("talk.key", [
    (1, 1, message((2, ref(10)))),
    (10, 2, message((3, message((1, ref(11)))))),
    (11, 4, message((2, ref(100)), (2, ref(200)))),
] + slide(1, "Opening", "Speak slowly") + slide(2, "Closing"))

# budget.numbers: the document (type 1) refers to its sheets in field 1; a sheet
# (type 2) has its name in 1 and its drawables in 2, here a table (type 6000)
# whose model (6001) has rows in 6, columns in 7, its name in 8, and a grid in 4
# referring to its strings (a data list, 6005) in 4 and its tile (6002) in 3.1.2.
# A tile row holds the row's cell records in 3 and each column's record offset
# (16 bits) in 4; a record is a version, a cell type (3 text, 2 number), two
# bytes, flags (16 bits: 0x10 a string, 0x20 a number), six bytes, then the
# string's index (32 bits) or the number (a double).
def cell(kind, flags, value):
    return bytes([4, kind, 0, 0]) + struct.pack("<H", flags) + bytes(6) + value

def row(number, *cells):
    offsets = b""
    records = b""
    for record in cells:
        offsets += struct.pack("<H", len(records))
        records += record
    return message((1, number), (3, records), (4, offsets))

text_cell = lambda index: cell(3, 0x10, struct.pack("<I", index))
number_cell = lambda value: cell(2, 0x20, struct.pack("<d", value))
strings = [message((1, i), (3, s)) for i, s in enumerate(["Item", "Cost", "Paper"])]
def spreadsheet(name, rows, strings_damage=b""):
    package(name, [
        (1, 1, message((1, ref(10)), (1, ref(20)))),
        (10, 2, message((1, "Summary"), (2, ref(11)))),
        (11, 6000, message((2, ref(12)))),
        (12, 6001, message((6, 2), (7, 2), (8, "Table 1"),
                           (4, message((3, message((1, message((2, ref(14)))))), (4, ref(13)))))),
        (13, 6005, message((1, 1), *((3, entry) for entry in strings)), strings_damage),
        (14, 6002, message(*((5, r) for r in rows))),
        (20, 2, message((1, "Details"))),
    ])

spreadsheet("budget.numbers", [row(0, text_cell(0), text_cell(1)), row(1, text_cell(2), number_cell(12.5))])
# A fuzzer's find: a tile row whose column offsets are present but empty, which
# libetonyek reads through a null stream.
empty_offsets = [row(0, text_cell(0)), message((1, 1), (3, text_cell(2)), (4, b""))]
spreadsheet("empty-offsets.numbers", empty_offsets)
# The second find: the same tile after an object whose header ends in a byte of no
# wire type, which libetonyek reads up to that byte and then goes on past.
spreadsheet("damaged-header.numbers", empty_offsets, strings_damage=b"\x07")

# Packages libetonyek cannot read, each to be warned about: an index entry that is
# no chunk stream; the text document's index cut in the middle of a chunk; a
# presentation whose document refers to a presentation that is not there.
package("noise.key", None, framed=b"These bytes are no snappy chunks at all.")
package("truncated.pages", None, framed=iwa([
    (1, 10000, message((4, ref(5)))),
    (5, TEXT, message((3, "Body text\n" * 20))),
])[:150])
package("missing-presentation.key", [(1, 1, message((2, ref(10))))])
EOF
