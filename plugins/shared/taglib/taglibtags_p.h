#ifndef VELMORA_TAGLIBTAGS_P_H
#define VELMORA_TAGLIBTAGS_P_H

#include <velmora/vocabulary.h>

#include <QString>
#include <QVariantList>

namespace TagLib
{
class File;
class PropertyMap;
class String;
}

namespace Velmora
{
namespace AudioTags
{
/// How the text of a tag field becomes values of its property (and back, for writing).
enum class ValueKind {
    Text, ///< the text itself
    Contacts, ///< names, split where one field holds several
    Integer, ///< the leading number: "3/12" is 3
    Year, ///< the year of a date: "2021-05-03" is 2021
    Decimal, ///< a number with an optional unit: "-6.50 dB" is -6.5
    Percent, ///< a 0 to 100 rating, reported on the 0 to 10 scale
};

/// One field of TagLib's format-independent property map and the property it carries.
struct TagKey {
    Property::Property property;
    const char *key;
    ValueKind kind;
    /// Whether "KEY:role" fields count too (ID3v2 musician credits: "PERFORMER:PIANO").
    /// Others are left out: "COMMENT:iTunNORM" is player data, not a comment.
    bool withRoles = false;
};

/// Every mapped field, in the order of the vocabulary. The table is constant; its size is tagKeyCount.
extern const TagKey tagKeys[];
extern const int tagKeyCount;

/// @p text as a QString (TagLib keeps every text as Unicode).
QString toQString(const TagLib::String &text);

/// Fills TagLib's translation tables between ID3v2 frames and property-map keys,
/// which it builds on first use without a lock. Call it from a plug-in's
/// constructor (the library never runs two at once), before any thread reads tags.
void prepareTagLib();

/// The row for a property-map key, or null when the key is not mapped.
const TagKey *tagKeyForName(const QString &key);

/// The values that @p text stands for as @p kind; empty when it holds none.
/// Every value has the property's vocabulary type (int, double or QString).
QVariantList valuesFromText(ValueKind kind, const QString &text);

/// The file's tags as one property map: TagLib's own fields plus those it leaves
/// unmapped but that carry mapped keys (MP4 freeform atoms such as ReplayGain).
TagLib::PropertyMap readTagMap(TagLib::File *file);

/// The popularimeter rating of an ID3v2 tag of @p file on the 0 to 10 scale, 0 when there is none.
int id3v2Rating(TagLib::File *file);
}
}

#endif
