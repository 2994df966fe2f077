// Names of fonts (TrueType, OpenType, collections, WOFF, WOFF2, Type 1) read
// through FreeType: the family and style as title, and what the font's name
// table (or a Type 1 font's information dictionary) says of its designer,
// maker, copyright, licence, description and version. Only names are read.

#include "fontextractor_mimetypes.h"

#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SFNT_NAMES_H
#include FT_TRUETYPE_IDS_H
#include FT_TYPE1_TABLES_H
#include FT_FONT_FORMATS_H

#include <memory>

namespace Velmora
{
namespace
{
// Larger than any font file of a desktop (the largest CJK collections are ~120 MiB).
constexpr qint64 MaxFontBytes = 128 * 1024 * 1024;
// Characters kept of one name; licences are the longest, a few KiB.
constexpr int MaxNameLength = 16 * 1024;

struct FreeTypeLibrary {
    FT_Library library = nullptr;
    FreeTypeLibrary()
    {
        FT_Init_FreeType(&library);
    }
    ~FreeTypeLibrary()
    {
        FT_Done_FreeType(library);
    }
    FreeTypeLibrary(const FreeTypeLibrary &) = delete;
    FreeTypeLibrary &operator=(const FreeTypeLibrary &) = delete;
};

struct FaceDeleter {
    void operator()(FT_FaceRec_ *face) const
    {
        FT_Done_Face(face);
    }
};
using FacePointer = std::unique_ptr<FT_FaceRec_, FaceDeleter>;

QString utf16BigEndian(const FT_SfntName &name)
{
    QString text;
    text.reserve(int(name.string_len / 2));
    for (FT_UInt at = 0; at + 1 < name.string_len; at += 2) {
        text.append(QChar(ushort((name.string[at] << 8) | name.string[at + 1])));
    }
    return text;
}

// The text of a name record, when its platform and encoding are ones we decode.
QString decodedName(const FT_SfntName &name)
{
    if (name.platform_id == TT_PLATFORM_MICROSOFT || name.platform_id == TT_PLATFORM_APPLE_UNICODE) {
        return utf16BigEndian(name);
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN) {
        // Mac Roman agrees with Latin-1 on ASCII, which is what such records hold.
        return QString::fromLatin1(reinterpret_cast<const char *>(name.string), int(name.string_len));
    }
    return QString();
}

// How much a record is preferred: English for Windows first, then any Windows, Mac, Unicode.
int preference(const FT_SfntName &name)
{
    if (name.platform_id == TT_PLATFORM_MICROSOFT) {
        return name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 4 : 3;
    }
    if (name.platform_id == TT_PLATFORM_MACINTOSH) {
        return name.language_id == TT_MAC_LANGID_ENGLISH ? 2 : 1;
    }
    return name.platform_id == TT_PLATFORM_APPLE_UNICODE ? 1 : 0;
}

// The best record of @p nameId in the face's name table; empty when there is none.
QString sfntName(FT_Face face, FT_UShort nameId)
{
    QString best;
    int bestPreference = 0;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face);
    for (FT_UInt index = 0; index < count; ++index) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face, index, &name) != 0 || name.name_id != nameId) {
            continue;
        }
        const int rank = preference(name);
        if (rank <= bestPreference) {
            continue;
        }
        const QString text = decodedName(name).left(MaxNameLength).trimmed();
        if (!text.isEmpty()) {
            best = text;
            bestPreference = rank;
        }
    }
    return best;
}

void addName(ExtractionResult *result, Property::Property property, const QString &value)
{
    if (!value.isEmpty()) {
        result->add(property, value);
    }
}

QString title(FT_Face face)
{
    const QString family = QString::fromUtf8(face->family_name).left(MaxNameLength).trimmed();
    const QString style = QString::fromUtf8(face->style_name).left(MaxNameLength).trimmed();
    if (family.isEmpty()) {
        return QString();
    }
    return style.isEmpty() ? family : family + QLatin1Char(' ') + style;
}

// A Type 1 font has no name table: its copyright and version are in its FontInfo dictionary.
void addType1Info(FT_Face face, ExtractionResult *result)
{
    PS_FontInfoRec info;
    if (FT_Get_PS_Font_Info(face, &info) != 0) {
        return;
    }
    const auto text = [](const FT_String *value) { return QString::fromLatin1(value).left(MaxNameLength).trimmed(); };
    addName(result, Property::Copyright, text(info.notice));
    addName(result, Property::Generator, text(info.version));
}

void addNames(FT_Face face, ExtractionResult *result)
{
    addName(result, Property::Title, title(face));
    if (!FT_IS_SFNT(face)) {
        addType1Info(face, result);
        return;
    }
    addName(result, Property::Author, sfntName(face, TT_NAME_ID_DESIGNER));
    addName(result, Property::Publisher, sfntName(face, TT_NAME_ID_MANUFACTURER));
    addName(result, Property::Copyright, sfntName(face, TT_NAME_ID_COPYRIGHT));
    addName(result, Property::License, sfntName(face, TT_NAME_ID_LICENSE));
    addName(result, Property::Description, sfntName(face, TT_NAME_ID_DESCRIPTION));
    addName(result, Property::Generator, sfntName(face, TT_NAME_ID_VERSION_STRING));
}

// FreeType reads every kind of font whatever the name says: the kind must be the served type's.
bool ofServedKind(FT_Face face, const QString &mimeType)
{
    const bool type1 = mimeType == QLatin1String("application/x-font-type1");
    return type1 ? !FT_IS_SFNT(face) && qstrncmp(FT_Get_Font_Format(face), "Type 1", 6) == 0 : FT_IS_SFNT(face);
}

void readFont(const QByteArray &bytes, ExtractionResult *result)
{
    FreeTypeLibrary freeType;
    if (!freeType.library) {
        ExtractorInput::warn(result, "FreeType cannot be set up");
        return;
    }
    FT_Face opened = nullptr;
    // The first face of a collection speaks for it.
    const FT_Error error = FT_New_Memory_Face(freeType.library, reinterpret_cast<const FT_Byte *>(bytes.constData()),
                                              FT_Long(bytes.size()), 0, &opened);
    const FacePointer face(opened);
    if (error != 0 || !face || !ofServedKind(face.get(), result->inputMimetype())) {
        ExtractorInput::warn(result, "The file cannot be read as a font");
        return;
    }
    addNames(face.get(), result);
}
}

class FontExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "fontextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit FontExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)
            || !RegularFile::isRegular(result->inputUrl())) {
            return;
        }
        const QByteArray bytes = RegularFile::read(result->inputUrl(), MaxFontBytes);
        if (bytes.isNull()) {
            ExtractorInput::warn(result, "The font file cannot be read or is too large");
            return;
        }
        readFont(bytes, result);
    }
};
}

#include "fontextractor.moc"
