#!/usr/bin/env python3
# craft-slow.py OUT PAGES MEGABYTES ROUNDS TITLE
# Writes a small PDF whose pages all draw one content stream of MEGABYTES of
# spaces, deflated ROUNDS times over (a deflated stream of spaces deflates again
# very well), followed by a little text of their own, "Page N". Reading a page's
# text costs the whole inflated stream, which the file size does not show.
import sys
import zlib


def deflated_spaces(total, rounds):
    compressor = zlib.compressobj(9)
    chunk = b' ' * (1 << 20)
    parts = []
    left = total
    while left > 0:
        count = min(left, len(chunk))
        parts.append(compressor.compress(chunk[:count]))
        left -= count
    parts.append(compressor.flush())
    data = b''.join(parts)
    for _ in range(rounds - 1):
        data = zlib.compress(data, 9)
    return data


def stream(dictionary, data):
    return b'<< %s /Length %d >>\nstream\n' % (dictionary, len(data)) + data + b'\nendstream'


def main(path, pages, megabytes, rounds, title):
    objects = {
        1: b'<< /Type /Catalog /Pages 2 0 R >>',
        3: b'<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
        4: b'<< /Title (%s) /Author (Jane Doe) /CreationDate (D:20240102030405Z) >>' % title.encode(),
        5: stream(b'/Filter [' + b' '.join([b'/FlateDecode'] * rounds) + b']',
                  deflated_spaces(megabytes << 20, rounds)),
    }
    kids = []
    for index in range(pages):
        text, page = 6 + 2 * index, 7 + 2 * index
        objects[text] = stream(b'', b'BT /F1 12 Tf 72 700 Td (Page %d) Tj ET' % (index + 1))
        objects[page] = (b'<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] '
                         b'/Resources << /Font << /F1 3 0 R >> >> /Contents [5 0 R %d 0 R] >>' % text)
        kids.append(b'%d 0 R' % page)
    objects[2] = b'<< /Type /Pages /Kids [%s] /Count %d >>' % (b' '.join(kids), pages)

    out = bytearray(b'%PDF-1.4\n%\xe2\xe3\xcf\xd3\n')
    offsets = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b'%d 0 obj\n' % number + objects[number] + b'\nendobj\n'
    xref = len(out)
    size = max(objects) + 1
    out += b'xref\n0 %d\n0000000000 65535 f \n' % size
    for number in range(1, size):
        out += b'%010d 00000 n \n' % offsets[number]
    out += b'trailer\n<< /Size %d /Root 1 0 R /Info 4 0 R >>\nstartxref\n%d\n%%%%EOF\n' % (size, xref)
    with open(path, 'wb') as file:
        file.write(out)


if __name__ == '__main__':
    main(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4]), sys.argv[5])
