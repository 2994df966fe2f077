# Builds the TrueType, OpenType (CFF), collection, WOFF and WOFF2 fixtures with
# fontTools: one glyph besides .notdef, and a name table whose every entry the
# extractor reports. Run by generate.sh.
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTCollection, TTFont

NAMES = {
    "copyright": "Copyright 2024 Harbour Type Foundry",
    "familyName": "Harbour Sans",
    "styleName": "Bold",
    "uniqueFontIdentifier": "HarbourSans-Bold;1.002",
    "fullName": "Harbour Sans Bold",
    "version": "Version 1.002",
    "psName": "HarbourSans-Bold",
    "manufacturer": "Harbour Type Foundry",
    "designer": "Ada Quill",
    "description": "A sans serif made for the tests",
    "licenseDescription": "Licensed under the SIL Open Font License 1.1",
}


def square(pen):
    pen.moveTo((100, 0))
    pen.lineTo((100, 600))
    pen.lineTo((500, 600))
    pen.lineTo((500, 0))
    pen.closePath()


def builder(cff, names):
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder([".notdef", "A"])
    fb.setupCharacterMap({ord("A"): "A"})
    if cff:
        pen = T2CharStringPen(600, None)
        square(pen)
        fb.setupCFF(names["psName"], {"FullName": names["fullName"]},
                    {".notdef": T2CharStringPen(600, None).getCharString(), "A": pen.getCharString()}, {})
    else:
        pen = TTGlyphPen(None)
        square(pen)
        fb.setupGlyf({".notdef": TTGlyphPen(None).glyph(), "A": pen.glyph()})
    fb.setupHorizontalMetrics({".notdef": (600, 0), "A": (600, 100)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable(names)
    fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    return fb.font


def main():
    builder(False, NAMES).save("sample.ttf")
    builder(True, NAMES).save("sample.otf")
    for flavor in ("woff", "woff2"):
        font = TTFont("sample.ttf")
        font.flavor = flavor
        font.save("sample." + flavor)
    # A collection of two faces: the first speaks for the file.
    italic = dict(NAMES, styleName="Italic", fullName="Harbour Sans Italic", psName="HarbourSans-Italic")
    collection = TTCollection()
    collection.fonts = [builder(False, italic), TTFont("sample.ttf")]
    collection.save("sample.ttc")
    # Only the names that matter: no designer, maker, licence or description.
    bare = {key: NAMES[key] for key in ("familyName", "styleName", "fullName", "psName")}
    bare.update(familyName="Plain Mono", styleName="Regular", fullName="Plain Mono Regular", psName="PlainMono")
    builder(False, bare).save("bare.ttf")


main()
