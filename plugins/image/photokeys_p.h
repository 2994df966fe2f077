// Where each property lives in a photo's metadata: one table of EXIF, IPTC and XMP
// keys, serving the image reader (imagemapping.cpp) and the image writer
// (imagewriting.cpp) alike, so that the writer stores a value where the reader
// looks for it.

#ifndef VELMORA_PHOTOKEYS_P_H
#define VELMORA_PHOTOKEYS_P_H

#include <velmora/vocabulary.h>

#include <QList>

namespace Velmora
{
namespace PhotoKeys
{
/// How the value under a key is laid out.
enum class Form {
    Text, ///< one text: EXIF ASCII, an IPTC string, XMP simple text
    LangAlt, ///< XMP language alternative; the writer writes its "x-default" entry
    Seq, ///< XMP ordered array, one entry per name
    Bag, ///< XMP unordered array; in IPTC, the dataset repeated
    Stars, ///< XMP rating: 0 to 5 stars, -1 for rejected
    Date, ///< EXIF "yyyy:MM:dd HH:mm:ss", the offset in the companion tag; XMP ISO 8601
    Coordinate, ///< EXIF degrees, minutes and seconds; the companion tag names the hemisphere
    Altitude, ///< EXIF metres; the companion tag tells above or below sea level
    Integer, ///< EXIF integer
    Number, ///< EXIF number
    PositiveNumber, ///< EXIF number, where zero or less is a placeholder, not a setting
    Apex, ///< EXIF APEX aperture value, reported as the f-number it stands for
};

/// Which block of a photo's metadata a key is in.
enum class Block { Exif, Iptc, Xmp };

struct Key {
    Property::Property property;
    /// exiv2's name of the key; its first part tells the block.
    const char *name;
    Form form;
    /// The writer stores the property under this key too.
    bool written;
    /// The EXIF tag that completes the value (a date's offset, a coordinate's
    /// reference), or null.
    const char *companion;
};

/// Every key, grouped by property in the vocabulary's order; within a property, in
/// the order the reader trusts them: the first that holds a value gives it.
extern const Key keys[];
extern const int keyCount;

Block blockOf(const Key &key);

/// The keys of @p property, in the reader's order.
QList<Key> keysOf(Property::Property property);
/// The keys of every property, one list per property, in the table's order.
const QList<QList<Key>> &keysByProperty();

/// The properties the writer stores, in the vocabulary's order.
const QList<Property::Property> &writtenProperties();

/// The hemisphere letters of a coordinate, positive first ("NS" or "EW"), and its
/// largest magnitude in degrees.
struct Hemispheres {
    const char *references;
    double limit;
};
Hemispheres hemispheresOf(Property::Property coordinate);
}
}

#endif
