#!/usr/bin/env python3
"""Writes tiny TIFF-structured camera raw files: one 8x6 strip of grey, the
maker's make and model, an EXIF IFD with ISO, date and f-number, each in the
container its maker uses (CR2, NEF, PEF, ARW, SR2, SRW, ORF, RW2, MRW, RAF, CRW).
Usage: rawfiles.py PREVIEW.jpg (the JPEG that RW2 and RAF carry as preview)."""
import struct
import sys

ASCII, SHORT, LONG, RATIONAL, UNDEFINED = 2, 3, 4, 5, 7
WIDTH, HEIGHT = 8, 6
PIXELS = bytes(range(WIDTH * HEIGHT))


def encode(e, typ, value):
    if typ == ASCII:
        return value.encode() + b"\0"
    if typ == UNDEFINED:
        return value
    fmt = {SHORT: "H", LONG: "I", RATIONAL: "II"}[typ]
    return b"".join(struct.pack(e + fmt, *(v if isinstance(v, tuple) else (v,))) for v in value)


def count(typ, value):
    return len(value) + 1 if typ == ASCII else len(value)


def tiff(ifds, order="<", magic=42, extra=b"", start=None):
    """ifds: lists of (tag, type, value); a value ("ifd", n) points at ifds[n],
    ("data", bytes) at those bytes, stored behind the IFDs."""
    e = order
    pos = start if start is not None else 8 + len(extra)
    at = []
    for ifd in ifds:
        at.append(pos)
        pos += 2 + 12 * len(ifd) + 4
    data = bytearray()
    body = bytearray()
    for ifd in ifds:
        body += struct.pack(e + "H", len(ifd))
        for tag, typ, value in sorted(ifd, key=lambda entry: entry[0]):
            if isinstance(value, tuple) and value[0] == "ifd":
                raw, n = struct.pack(e + "I", at[value[1]]), 1
            elif isinstance(value, tuple) and value[0] == "data":
                raw = struct.pack(e + "I", pos + len(data))
                n = len(value[1]) if typ == UNDEFINED else 1
                data += value[1]
                if len(data) % 2:
                    data += b"\0"
            else:
                raw, n = encode(e, typ, value), count(typ, value)
                if len(raw) > 4:
                    offset = pos + len(data)
                    data += raw
                    if len(data) % 2:
                        data += b"\0"
                    raw = struct.pack(e + "I", offset)
            body += struct.pack(e + "HHI", tag, typ, n) + raw.ljust(4, b"\0")
        body += struct.pack(e + "I", 0)
    head = (b"II" if e == "<" else b"MM") + struct.pack(e + "HI", magic, at[0]) + extra
    head = head.ljust(at[0], b"\0")
    return bytes(head + body + data)


def exif_ifd(iso, date, fnumber):
    return [(0x8827, SHORT, [iso]), (0x9003, ASCII, date), (0x829D, RATIONAL, [(int(fnumber * 10), 10)])]


def ifd0(make, model, strip=True):
    entries = [(0x0100, SHORT, [WIDTH]), (0x0101, SHORT, [HEIGHT]), (0x0102, SHORT, [8]),
               (0x0103, SHORT, [1]), (0x0106, SHORT, [1]), (0x0115, SHORT, [1]),
               (0x0116, SHORT, [HEIGHT]), (0x0117, LONG, [len(PIXELS)]),
               (0x010F, ASCII, make), (0x0110, ASCII, model), (0x8769, LONG, ("ifd", 1))]
    if strip:
        entries.append((0x0111, LONG, ("data", PIXELS)))
    return entries


def plain(make, model, iso, magic=42, extra=b""):
    # Canon's CR2 gives its size in EXIF's pixel dimensions, as exiv2 reads it.
    size = [(0xA002, LONG, [WIDTH]), (0xA003, LONG, [HEIGHT])]
    return tiff([ifd0(make, model), exif_ifd(iso, "2020:02:03 04:05:06", 3.5) + size], magic=magic, extra=extra)


def write(name, data):
    with open(name, "wb") as f:
        f.write(data)


def main():
    write("photo.nef", plain("NIKON CORPORATION", "NIKON D50", 200))
    write("photo.pef", plain("PENTAX Corporation", "PENTAX K10D", 400))
    write("photo.arw", plain("SONY", "DSLR-A100", 800))
    write("photo.sr2", plain("SONY", "DSC-R1", 160))
    write("photo.srw", plain("SAMSUNG", "NX10", 320))
    write("photo.cr2", plain("Canon", "Canon EOS 350D DIGITAL", 100, extra=b"CR\x02\x00" + struct.pack("<I", 0)))
    write("photo.orf", plain("OLYMPUS IMAGING CORP.", "E-410", 250, magic=0x4F52))
    preview = open(sys.argv[1], "rb").read()
    write("photo.rw2", rw2(preview))
    write("photo.mrw", mrw("MINOLTA", "DiMAGE A1"))
    write("photo.raf", raf(preview))
    write("photo.crw", crw())


def jpeg_with_exif(jpeg, exif_tiff):
    """The JPEG @jpeg with an APP1 EXIF segment right behind its SOI, as cameras write previews."""
    segment = b"Exif\0\0" + exif_tiff
    return jpeg[:2] + b"\xff\xe1" + struct.pack(">H", len(segment) + 2) + segment + jpeg[2:]


def rw2(preview):
    # Panasonic's own IFD: sensor size, ISO, make and model, the JPEG preview that
    # holds the EXIF; header "IIU\0" with the IFD at 0x18.
    exif = tiff([[(0x010F, ASCII, "Panasonic"), (0x0110, ASCII, "DMC-FZ8"), (0x8769, LONG, ("ifd", 1))],
                 exif_ifd(125, "2019:06:07 08:09:10", 2.8)])
    raw = [(0x0002, SHORT, [WIDTH]), (0x0003, SHORT, [HEIGHT]), (0x0017, SHORT, [125]),
           (0x010F, ASCII, "Panasonic"), (0x0110, ASCII, "DMC-FZ8"),
           (0x002E, UNDEFINED, ("data", jpeg_with_exif(preview, exif)))]
    return tiff([raw], magic=0x55, start=0x18)


def mrw(make, model):
    # Minolta: "\0MRM" and the length of the blocks ahead of the raw data, a PRD
    # block with the sensor and image size, then a TTW block: a big-endian TIFF.
    prd = b"21810002" + struct.pack(">HHHH", HEIGHT, WIDTH, HEIGHT, WIDTH) + b"\x0c\x0c\x52\x00\x00\x00\x00\x00"
    ttw = tiff([ifd0(make, model, strip=False), exif_ifd(100, "2005:04:05 06:07:08", 5.6)], order=">")
    blocks = b"\0PRD" + struct.pack(">I", len(prd)) + prd + b"\0TTW" + struct.pack(">I", len(ttw)) + ttw
    return b"\0MRM" + struct.pack(">I", len(blocks)) + blocks + PIXELS


def raf(preview):
    # Fujifilm: a fixed header naming the camera, then offsets and lengths (big-endian)
    # of the JPEG preview, whose EXIF exiv2 reads, and of the raw data.
    exif = tiff([[(0x010F, ASCII, "FUJIFILM"), (0x0110, ASCII, "FinePix S5Pro"), (0x8769, LONG, ("ifd", 1))],
                 exif_ifd(640, "2007:08:09 10:11:12", 4.0) + [(0xA002, LONG, [WIDTH]), (0xA003, LONG, [HEIGHT])]],
                order=">")
    jpeg = jpeg_with_exif(preview, exif)
    header = b"FUJIFILMCCD-RAW 0201FF383501" + b"FinePix S5Pro".ljust(32, b"\0") + b"0100" + bytes(20)
    jpeg_at = len(header) + 8 * 4 + 16
    cfa_at = jpeg_at + len(jpeg)
    offsets = struct.pack(">IIIIII", jpeg_at, len(jpeg), cfa_at, len(PIXELS), cfa_at, len(PIXELS))
    return (header + offsets).ljust(jpeg_at, b"\0") + jpeg + PIXELS


def ciff_heap(records):
    """A CIFF heap: the records' values, then their directory and its offset.
    A record whose value is a list is a sub-heap of its own."""
    data = bytearray()
    entries = []
    for tag, value in records:
        if isinstance(value, list):
            value = ciff_heap(value)
        entries.append(struct.pack("<HII", tag, len(value), len(data)))
        data += value
        if len(data) % 2:
            data += b"\0"
    directory = len(data)
    return bytes(data) + struct.pack("<H", len(entries)) + b"".join(entries) + struct.pack("<I", directory)


def crw():
    # Canon's CIFF: make and model (0x080a in 0x2807), the shot's time stamp
    # (0x180e) and the image size (0x1810), all in the image properties (0x300a).
    stamp = struct.pack("<IiI", 1015218367, 0, 0)  # 2002-03-04 05:06:07 UTC
    info = struct.pack("<IIfiIII", WIDTH, HEIGHT, 1.0, 0, 12, 12, 0)
    props = [(0x2807, [(0x080A, b"Canon\0Canon PowerShot G2\0")]), (0x180E, stamp), (0x1810, info)]
    header = b"II" + struct.pack("<I", 26) + b"HEAPCCDR" + struct.pack("<III", 0x00010002, 0, 0)
    return header + ciff_heap([(0x300A, props)])


if __name__ == "__main__":
    main()
