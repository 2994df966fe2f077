#include "tagwriting_p.h"

#include "taglibformats_p.h"
#include "taglibtags_p.h"

#include <taglib/aifffile.h>
#include <taglib/asffile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/tpropertymap.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cmath>

namespace Velmora
{
namespace AudioTags
{
namespace
{
const TagLib::String mp4FreeformPrefix("----:com.apple.iTunes:");

TagLib::String toTagString(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

// ReplayGain values are measurements of the audio, not something a user edits.
bool isWritable(const TagKey &row)
{
    return row.kind != ValueKind::Decimal;
}

// The values of one property in the order they were added (a multi-map lists the newest first).
QVariantList valuesInOrder(const PropertyValueMap &values, Property::Property property)
{
    QVariantList list = values.values(property);
    std::reverse(list.begin(), list.end());
    return list;
}

// A list value stands for each of its elements.
QStringList textsOfValue(const QVariant &value)
{
    if (value.userType() == QMetaType::QStringList || value.userType() == QMetaType::QVariantList) {
        QStringList texts;
        const QVariantList elements = value.toList();
        for (const QVariant &element : elements)
            texts.append(element.toString().trimmed());
        return texts;
    }
    return {value.toString().trimmed()};
}

// The field text of one value; empty when the value does not fit the property.
// A number of a total ("3/12") keeps its total when only the number is given.
QString fieldText(ValueKind kind, const QString &text, const QString &oldText)
{
    bool ok = false;
    const double decimal = text.toDouble(&ok);
    ok = ok && std::isfinite(decimal) && std::abs(decimal) < 1e9;
    const int number = ok ? int(std::lround(decimal)) : 0;
    switch (kind) {
    case ValueKind::Text:
    case ValueKind::Contacts:
        return text;
    case ValueKind::Integer: {
        if (!ok || number < 0)
            return {};
        const int slash = oldText.indexOf(QLatin1Char('/'));
        return QString::number(number) + (slash >= 0 ? oldText.mid(slash) : QString());
    }
    case ValueKind::Year:
        return ok && number > 0 && number <= 9999 ? QStringLiteral("%1").arg(number, 4, 10, QLatin1Char('0')) : QString();
    case ValueKind::Percent:
        // Ratings go from 0 to 10; the field holds percent, and no rating is no field.
        return ok && number > 0 ? QString::number(std::min(number, 10) * 10) : QString();
    case ValueKind::Decimal:
        break;
    }
    return {};
}

TagLib::StringList fieldTexts(const TagKey &row, const QVariantList &values, const QString &oldText)
{
    TagLib::StringList fields;
    for (const QVariant &value : values) {
        const QStringList texts = textsOfValue(value);
        for (const QString &text : texts) {
            const QString field = text.isEmpty() ? QString() : fieldText(row.kind, text, oldText);
            if (!field.isEmpty())
                fields.append(toTagString(field));
        }
    }
    return fields;
}

// Every key that the extractor reads as the row's property ("PERFORMER:PIANO" too).
void removeFieldsOf(TagLib::PropertyMap &map, const TagKey &row)
{
    TagLib::StringList keys;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (tagKeyForName(toQString(it->first)) == &row)
            keys.append(it->first);
    }
    for (const TagLib::String &key : keys)
        map.erase(key);
}

QString firstText(const TagLib::PropertyMap &map, const TagKey &row)
{
    const auto found = map.find(row.key);
    return found == map.end() || found->second.isEmpty() ? QString() : toQString(found->second.front());
}

bool isMp4Freeform(const TagLib::String &name)
{
    return name.upper().startsWith(mp4FreeformPrefix.upper());
}

// MP4 keeps what its atoms do not name in iTunes freeform atoms, where the extractor
// finds them. Those that TagLib maps itself it also replaces itself; of the others,
// the ones of a given property go before the new values come in.
void removeMp4Freeform(TagLib::MP4::File *file, const TagLib::PropertyMap &mapped, const QList<const TagKey *> &given)
{
    TagLib::MP4::Tag *tag = file->tag();
    if (!tag)
        return;
    const TagLib::MP4::ItemMap items = tag->itemMap();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (!isMp4Freeform(it->first))
            continue;
        const TagLib::String key = it->first.substr(mp4FreeformPrefix.size()).upper();
        const bool isGiven = std::any_of(given.begin(), given.end(), [&key](const TagKey *row) {
            return key == row->key;
        });
        if (isGiven && !mapped.contains(key))
            tag->removeItem(it->first);
    }
}

void addMp4Freeform(TagLib::MP4::File *file, const TagLib::PropertyMap &unsupported, const QList<const TagKey *> &given)
{
    TagLib::MP4::Tag *tag = file->tag();
    for (const TagKey *row : given) {
        const auto found = unsupported.find(row->key);
        if (tag && found != unsupported.end())
            tag->setItem(mp4FreeformPrefix + row->key, TagLib::MP4::Item(found->second));
    }
}

// Players rate in stars, as popularimeter steps 1, 64, 128, 196 and 255; a half star
// counts as the next whole one, the way the extractor reads the steps back.
int popularimeterValue(int rating)
{
    static const int steps[] = {0, 1, 64, 128, 196, 255};
    return steps[(std::clamp(rating, 0, 10) + 1) / 2];
}

// Every popularimeter gets the rating, keeping its e-mail and play counter; one is added when none exists.
void writePopularimeter(TagLib::ID3v2::Tag *tag, int rating)
{
    const int value = popularimeterValue(rating);
    const TagLib::ID3v2::FrameList frames = tag->frameList("POPM");
    bool found = false;
    for (TagLib::ID3v2::Frame *frame : frames) {
        if (auto *popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame *>(frame)) {
            popm->setRating(value);
            found = true;
        }
    }
    if (!found && value > 0) {
        auto *popm = new TagLib::ID3v2::PopularimeterFrame;
        popm->setRating(value);
        tag->addFrame(popm);
    }
}
}

QList<Property::Property> writableProperties(AudioFormat format)
{
    // ASF has attributes for a few of the fields only; TagLib drops the others.
    static const QList<Property::Property> notInAsf = {
        Property::Publisher, Property::Location,    Property::Performer, Property::Ensemble,       Property::Arranger,
        Property::Opus,      Property::Compilation, Property::License,   Property::EmbeddedRating, Property::Description,
    };
    QList<Property::Property> properties;
    for (int i = 0; i < tagKeyCount; ++i) {
        const Property::Property property = tagKeys[i].property;
        if (isWritable(tagKeys[i]) && !(format == AudioFormat::Asf && notInAsf.contains(property)))
            properties.append(property);
    }
    return properties;
}

const QList<Property::Property> &everyWritableProperty()
{
    static const QList<Property::Property> properties = [] {
        QList<Property::Property> writable;
        for (int i = 0; i < tagKeyCount; ++i) {
            if (isWritable(tagKeys[i]))
                writable.append(tagKeys[i].property);
        }
        return writable;
    }();
    return properties;
}

TagLib::ID3v2::Tag *primaryId3v2Tag(TagLib::File *file)
{
    auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file);
    auto *wav = dynamic_cast<TagLib::RIFF::WAV::File *>(file);
    if (auto *aiff = dynamic_cast<TagLib::RIFF::AIFF::File *>(file))
        return aiff->tag();
    if (!mpeg && !wav)
        return nullptr;
    // A new ID3v2 tag is read before the RIFF INFO, ID3v1 or APEv2 tag the file had:
    // it starts with their fields, or they would drop out of sight.
    const bool isNew = mpeg ? !mpeg->hasID3v2Tag() : !wav->hasID3v2Tag();
    const TagLib::PropertyMap fields = isNew ? file->properties() : TagLib::PropertyMap();
    TagLib::ID3v2::Tag *tag = mpeg ? mpeg->ID3v2Tag(true) : wav->ID3v2Tag();
    if (isNew && tag->frameList().isEmpty() && !fields.isEmpty())
        tag->setProperties(fields);
    return tag;
}

void writeTags(TagLib::File *file, const PropertyValueMap &values)
{
    // Where an ID3v2 tag holds the tags, the rating lives in its popularimeters.
    TagLib::ID3v2::Tag *id3v2 = primaryId3v2Tag(file);
    const TagLib::PropertyMap mapped = file->properties();
    TagLib::PropertyMap map = mapped;
    // ASF keeps the artist in a single text of its content description.
    const bool oneFieldOfNames = dynamic_cast<TagLib::ASF::File *>(file) != nullptr;
    QList<const TagKey *> given;
    for (int i = 0; i < tagKeyCount; ++i) {
        const TagKey &row = tagKeys[i];
        if (!isWritable(row) || !values.contains(row.property))
            continue;
        const bool inPopularimeter = id3v2 && row.property == Property::EmbeddedRating;
        TagLib::StringList fields =
            inPopularimeter ? TagLib::StringList() : fieldTexts(row, valuesInOrder(values, row.property), firstText(map, row));
        if (oneFieldOfNames && row.kind == ValueKind::Contacts && fields.size() > 1)
            fields = TagLib::StringList(fields.toString("; "));
        removeFieldsOf(map, row);
        if (!fields.isEmpty())
            map.insert(row.key, fields);
        given.append(&row);
    }
    auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file);
    if (mp4)
        removeMp4Freeform(mp4, mapped, given);
    const TagLib::PropertyMap unsupported = file->setProperties(map);
    if (mp4)
        addMp4Freeform(mp4, unsupported, given);
    if (id3v2 && values.contains(Property::EmbeddedRating))
        writePopularimeter(id3v2, values.value(Property::EmbeddedRating).toInt());
}
}
}
