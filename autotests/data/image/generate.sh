#!/usr/bin/env bash
# Makes the image fixtures: tiny pictures from ImageMagick's convert, their
# EXIF, GPS, XMP and IPTC written with exiftool, a maker note with exiv2's
# command-line tool (package exiv2), a cut JPEG with python3.
set -euo pipefail
cd "$(dirname "$0")"
rm -f ./*.jpg ./*.png ./*.tif ./*.webp ./*.heic ./*.avif ./*.dng ./*_original ./*.gif ./*.bmp ./*.tga ./*.ico ./*.cur \
    ./*.psd ./*.jp2 ./*.cr2 ./*.crw ./*.nef ./*.arw ./*.sr2 ./*.srw ./*.orf ./*.rw2 ./*.pef ./*.raf ./*.mrw
tag() { exiftool -q -q -overwrite_original "$@"; }

# Every EXIF field, offsets on both dates, GPS south-west below sea level, XMP text.
convert -size 16x12 gradient:red-blue -quality 50 photo.jpg
tag -Make="Velmora Optics" -Model="VX-100" \
    -ModifyDate="2024:03:10 14:15:16" -OffsetTime="+02:00" \
    -DateTimeOriginal="2024:03:09 08:07:06" -OffsetTimeOriginal="-05:30" \
    -Orientation#=6 -EXIF:Flash#=25 -ExifImageWidth=16 -ExifImageHeight=12 \
    -FocalLength=5.6 -FocalLengthIn35mmFormat=28 -ExposureTime=0.004 -FNumber=2.8 \
    -ApertureValue=2.8 -ExposureCompensation=-0.5 -WhiteBalance#=1 -MeteringMode#=5 \
    -ISO=200 -Saturation#=1 -Sharpness#=2 \
    -GPSLatitude="33 51 24" -GPSLatitudeRef=S -GPSLongitude="70 39 36" -GPSLongitudeRef=W \
    -GPSAltitude=12.5 -GPSAltitudeRef#=1 \
    -XMP-dc:Title="Harbour at dawn" -XMP-dc:Description="Boats in the fog" \
    -XMP-dc:Subject="harbour" -XMP-dc:Subject="fog" -XMP-dc:Rights="CC0 Test Author" \
    -XMP-xmp:Rating=4 \
    photo.jpg

# A value in every key the reader trusts for each property the writer stores,
# each different, so that one the writer leaves behind shows.
cp photo.jpg stale.jpg
tag -IPTC:CodedCharacterSet=UTF8 -IPTC:ObjectName="Old IPTC title" -IPTC:Caption-Abstract="Old IPTC caption" \
    -IPTC:By-line="Old IPTC Byline" -IPTC:CopyrightNotice="Old IPTC copyright" -IPTC:Keywords="old iptc keyword" \
    -EXIF:ImageDescription="Old EXIF description" -EXIF:Copyright="Old EXIF copyright" -EXIF:Artist="Old EXIF Artist" \
    -XMP-dc:Creator="Old XMP Creator" -XMP-exif:DateTimeOriginal="2001:02:03 04:05:06+01:00" stale.jpg

# Dates without any zone; text only in IPTC (UTF-8 declared).
convert -size 16x12 gradient:green-yellow -quality 50 localtime.jpg
tag -Make="Velmora Optics" -ModifyDate="2023:12:31 23:59:58" \
    -DateTimeOriginal="2023:12:31 23:59:00" \
    -IPTC:CodedCharacterSet=UTF8 -IPTC:ObjectName="Neujahr in Köln" \
    -IPTC:Caption-Abstract="Feuerwerk über dem Dom" \
    -IPTC:Keywords="Silvester" -IPTC:Keywords="Köln" -IPTC:CopyrightNotice="Test Fotograf" \
    localtime.jpg

# Values a broken camera or a hostile file might carry: a zero date, a bad zone,
# division by zero, a rejected rating: none of them may be reported. The latitude
# has lost its reference and counts as north.
convert -size 16x12 gradient:gray-white -quality 50 broken.jpg
tag -Make="   " -ModifyDate#="0000:00:00 00:00:00" \
    -DateTimeOriginal#="2024:02:30 25:61:00" -OffsetTimeOriginal="+99:99" \
    -FNumber=undef -ExposureTime=inf -FocalLength=undef \
    -GPSLatitude="48 30 0" -XMP-xmp:Rating=-1 \
    broken.jpg

# PNG: EXIF in its eXIf chunk and an XMP title.
convert -size 20x10 gradient:red-blue photo.png
tag -EXIF:Make="Velmora Optics" -XMP-dc:Title="A PNG title" -XMP-dc:Subject="png" photo.png

# TIFF: GPS north-east above sea level, a date with a zone east of UTC.
convert -size 8x6 gradient:red-blue -compress lzw photo.tif
tag -Make="Velmora Optics" -Model="TF-8" -DateTimeOriginal="2022:07:01 12:00:00" \
    -OffsetTimeOriginal="+09:00" \
    -GPSLatitude="48 51 29.5" -GPSLatitudeRef=N -GPSLongitude="2 17 40.25" -GPSLongitudeRef=E \
    -GPSAltitude=35 -GPSAltitudeRef#=0 photo.tif

# WebP with EXIF.
convert -size 16x12 gradient:red-blue -quality 40 photo.webp
tag -Make="Velmora Optics" -Model="WP-1" -ISO=800 photo.webp

# HEIF and AVIF with EXIF and XMP items.
convert -size 16x12 gradient:red-blue -quality 30 photo.heic
convert -size 16x12 gradient:red-blue -quality 30 photo.avif
for f in photo.heic photo.avif; do
    tag -Make="Velmora Optics" -Model="HF-2" -DateTimeOriginal="2021:01:02 03:04:05" \
        -OffsetTimeOriginal="+01:00" -FNumber=1.8 -XMP-dc:Title="Lossy $f" "$f"
done

# A DNG is a TIFF with its version tag: enough for the raw path.
convert -size 8x6 gradient:red-blue -compress none raw.tif
mv raw.tif photo.dng
tag -DNGVersion="1.4.0.0" -Make="Velmora Optics" -Model="RAW-9" -ISO=100 photo.dng

# Settings kept in XMP only, as editors and raw converters leave them: each EXIF
# property has its XMP counterpart, the flash a structure (fired, compulsory: 9).
# The program and the photographers, the creation date, the city, and a JPEG COM comment.
convert -size 24x18 gradient:orange-purple -quality 50 -strip xmp.jpg
tag -XMP-tiff:Make="Velmora Optics" -XMP-tiff:Model="XM-2" -XMP-tiff:Orientation#=3 \
    -XMP-exif:FlashFired=True -XMP-exif:FlashReturn#=0 -XMP-exif:FlashMode#=1 \
    -XMP-exif:FlashFunction=False -XMP-exif:FlashRedEyeMode=False \
    -XMP-exif:ISO=800 -XMP-exif:FNumber=4 -XMP-exif:ExposureTime=0.01 -XMP-exif:FocalLength=35 \
    -XMP-exif:WhiteBalance#=1 -XMP-exif:GPSLatitude="48 51 30" -XMP-exif:GPSLatitudeRef=N \
    -XMP-exif:GPSLongitude="2 17 40" -XMP-exif:GPSLongitudeRef=E \
    -XMP-xmp:CreatorTool="Velmora Darkroom 2.1" -XMP-dc:Creator="Jana Fotografin" \
    -XMP-dc:Creator="Ole Assistent" -XMP-xmp:CreateDate="2022:05:06 07:08:09+02:00" \
    -XMP-photoshop:City="Paris" -Comment="Taken from the bridge" xmp.jpg

# ISO and white balance only in a Nikon maker note, which exiv2 itself builds
# (exiftool edits maker notes but makes none); EXIF Software and Artist.
convert -size 40x30 gradient:red-blue -quality 50 -strip makernote.jpg
exiv2 -M"set Exif.Image.Make NIKON CORPORATION" -M"set Exif.Image.Model NIKON D70" \
    -M"set Exif.Image.Software Velmora Capture 1.0" -M"set Exif.Image.Artist Nina Nikonistin" \
    -M"set Exif.Nikon3.ISOSpeed 0 400" -M"set Exif.Nikon3.WhiteBalance SUNNY" makernote.jpg

# PNG text chunks: the author, the program and a comment.
convert -size 20x10 gradient:green-blue -strip text.png
tag -PNG:Author="Pia Painter" -PNG:Software="Velmora Paint 3" -PNG:Comment="Drawn by hand" text.png

# A JPEG cut ten bytes after its frame header: exiv2 refuses it, the size is intact.
convert -size 40x30 gradient:red-blue -quality 50 -strip whole.jpg
tag -Make="Velmora Optics" whole.jpg
python3 -c 'import sys; d = open("whole.jpg", "rb").read(); sys.stdout.buffer.write(d[:d.find(b"\xff\xc0") + 29])' >damaged.jpg
rm whole.jpg

# GIF: its comment extension and XMP (exiftool keeps XMP in GIF's application extension).
convert -size 16x12 gradient:red-blue photo.gif
tag -Comment="Drawn at the harbour" -XMP-dc:Title="A GIF title" -XMP-dc:Creator="Gina Graphic" photo.gif

# BMP: a Windows header (version 5), an OS/2 1.x core header with 16-bit sizes, and
# a version 3 header whose negative height says its rows run top-down.
convert -size 20x10 gradient:red-blue photo.bmp
convert -size 14x9 gradient:red-blue bmp2:os2.bmp
convert -size 12x7 gradient:red-blue bmp3:topdown.bmp
python3 -c 'import struct, sys; d = bytearray(open(sys.argv[1], "rb").read()); d[22:26] = struct.pack("<i", -7); open(sys.argv[1], "wb").write(d)' topdown.bmp

# TGA: ImageMagick puts the comment into the image ID field.
convert -size 20x10 gradient:red-blue -set comment "Rendered by Velmora Paint" photo.tga

# ICO with three sizes, the largest in the middle; a CUR (type 2, with its hot spot);
# an icon whose 512x384 image is a PNG, which the directory can only call 256.
convert -size 24x24 gradient:red-blue -define icon:auto-resize=16,24,20 photo.ico
convert -size 16x16 gradient:red-blue photo.cur
python3 -c 'import struct, sys; d = bytearray(open(sys.argv[1], "rb").read()); d[2:4] = struct.pack("<H", 2); d[10:14] = struct.pack("<HH", 5, 7); open(sys.argv[1], "wb").write(d)' photo.cur
convert -size 16x16 xc:red small.png
convert -size 512x384 xc:blue large.png
python3 - <<'PY'
import struct
images = [open(name, "rb").read() for name in ("small.png", "large.png")]
entries, data = b"", b""
offset = 6 + 16 * len(images)
for size, image in zip((16, 0), images):
    entries += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset + len(data))
    data += image
open("png.ico", "wb").write(struct.pack("<HHH", 0, 1, len(images)) + entries + data)
PY
rm small.png large.png

# PSD and JPEG 2000 with EXIF, XMP and (PSD) IPTC.
convert -size 20x10 gradient:red-blue photo.psd
tag -Make="Velmora Optics" -Model="PS-3" -XMP-dc:Title="A PSD title" -IPTC:Keywords="layered" photo.psd
convert -size 20x10 gradient:red-blue photo.jp2
tag -Make="Velmora Optics" -Model="JP-2" -XMP-dc:Title="A JPEG 2000 title" -XMP-dc:Subject="wavelet" photo.jp2

# Camera raw files: TIFF structures with each maker's header and tags, built by
# rawfiles.py (RW2 and RAF carry this JPEG as their preview, with the EXIF inside).
convert -size 16x12 gradient:red-blue -quality 40 -strip preview.jpg
python3 rawfiles.py preview.jpg
rm preview.jpg

# An XMP sidecar: xmp.jpg's packet, extracted by exiv2 as its sidecar, with what
# only XMP holds beside it (title, description, rights, keywords, rating).
rm -f xmp.xmp sidecar.xmp
exiv2 -q -eX -f ex xmp.jpg
mv xmp.xmp sidecar.xmp
exiv2 -q -M"set Xmp.dc.title lang=x-default Bridge at dawn" -M"set Xmp.dc.description lang=x-default Mist over the river" \
    -M"set Xmp.dc.rights lang=x-default CC BY-SA 4.0 Jana Fotografin" -M"set Xmp.dc.subject XmpBag river" \
    -M"set Xmp.dc.subject XmpBag bridge" -M"set Xmp.xmp.Rating 4" sidecar.xmp
