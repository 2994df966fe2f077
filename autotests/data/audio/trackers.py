#!/usr/bin/env python3
"""Writes four tiny tracker modules, one of each kind TagLib reads, with a title, a
comment (sample or instrument names, an IT song message) and their channels: no
Debian tool writes these formats from the command line. Run by generate.sh."""
import struct
import sys


def pad(text, size):
    data = text.encode('latin-1')
    return data[:size] + b'\0' * (size - len(data[:size]))


def mod(signature=b'M.K.'):
    # ProTracker: 31 sample headers, an order table, "M.K." for four channels and
    # one empty pattern; the first sample named, eight bytes long.
    data = pad('Fixture Module', 20)
    data += pad('mod comment', 22) + struct.pack('>HBBHH', 4, 0, 64, 0, 1)
    for _ in range(30):
        data += pad('', 22) + struct.pack('>HBBHH', 0, 0, 0, 0, 1)
    data += bytes([1, 127]) + bytes(128) + signature
    data += bytes(64 * 4 * 4) + bytes(8)
    return data


def s3m():
    # Scream Tracker 3: four channels on, no instruments, two orders, one empty pattern.
    header = pad('Fixture Scream', 28) + bytes([0x1A, 16, 0, 0])
    ordnum, insnum, patnum = 2, 0, 1
    header += struct.pack('<HHHHHH', ordnum, insnum, patnum, 0, 0x1320, 2) + b'SCRM'
    header += bytes([64, 6, 125, 0xB0, 16, 0]) + bytes(8) + struct.pack('<H', 0)
    header += bytes([0, 1, 8, 9]) + bytes([255] * 28)
    orders = bytes([0, 255])
    table_end = len(header) + ordnum + 2 * insnum + 2 * patnum
    pattern_offset = (table_end + 15) // 16 * 16
    data = header + orders + struct.pack('<H', pattern_offset // 16)
    data += bytes(pattern_offset - len(data))
    # A packed pattern: its length, then 64 rows each ended by a zero byte.
    data += struct.pack('<H', 2 + 64) + bytes(64)
    return data


def it():
    # Impulse Tracker: six channels on, a song message, no instruments or samples.
    message = b'it message\r'
    ordnum, insnum, smpnum, patnum = 2, 0, 0, 0
    header = b'IMPM' + pad('Fixture Impulse', 26) + struct.pack('<H', 0x0410)
    header += struct.pack('<HHHHHHHH', ordnum, insnum, smpnum, patnum, 0x0214, 0x0214, 0x0009, 0x0001)
    header += bytes([128, 48, 6, 125, 128, 0])
    msg_offset = 0xC0 + ordnum + 4 * (insnum + smpnum + patnum)
    header += struct.pack('<HII', len(message), msg_offset, 0)
    header += bytes([32] * 6) + bytes([0xA0] * 58) + bytes([64] * 64)
    return header + bytes([255, 255]) + message


def xm():
    # FastTracker 2: eight channels, one empty pattern, no instruments.
    header = b'Extended Module: ' + pad('Fixture Extended', 20) + b'\x1a' + pad('Velmora Tracker', 20)
    header += struct.pack('<HI', 0x0104, 276)
    header += struct.pack('<HHHHHHHH', 1, 0, 8, 1, 0, 1, 6, 125) + bytes(256)
    pattern = struct.pack('<IBHH', 9, 0, 64, 0)
    return header + pattern


# The same without its signature: what TagLib takes any bytes for.
def unsigned_mod():
    return mod(bytes(4))


for name, make in (('tracker.mod', mod), ('unsigned.mod', unsigned_mod), ('tracker.s3m', s3m), ('tracker.it', it), ('tracker.xm', xm)):
    with open(sys.argv[1] + '/' + name if len(sys.argv) > 1 else name, 'wb') as out:
        out.write(make())
