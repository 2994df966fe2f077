#include "taglibformats_p.h"
#include "taglibtags_p.h"

#include <taglib/id3v2frame.h>

#include <velmora/extraction.h>

#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tpropertymap.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace Velmora
{
namespace AudioTags
{
// TagLib translates each format's own frames, atoms and comments into these keys
// (TPE1 and ARTIST and (c)ART all become "ARTIST"), so one table serves every format.
const TagKey tagKeys[] = {
    {Property::Genre, "GENRE", ValueKind::Text},
    {Property::TrackNumber, "TRACKNUMBER", ValueKind::Integer},
    {Property::ReleaseYear, "DATE", ValueKind::Year},
    {Property::Comment, "COMMENT", ValueKind::Text},
    {Property::Artist, "ARTIST", ValueKind::Contacts},
    {Property::Album, "ALBUM", ValueKind::Text},
    {Property::AlbumArtist, "ALBUMARTIST", ValueKind::Contacts},
    {Property::Composer, "COMPOSER", ValueKind::Contacts},
    {Property::Lyricist, "LYRICIST", ValueKind::Contacts},
    {Property::Title, "TITLE", ValueKind::Text},
    {Property::Copyright, "COPYRIGHT", ValueKind::Text},
    {Property::Publisher, "PUBLISHER", ValueKind::Text},
    {Property::DiscNumber, "DISCNUMBER", ValueKind::Integer},
    {Property::Location, "LOCATION", ValueKind::Text},
    {Property::Performer, "PERFORMER", ValueKind::Contacts, true},
    {Property::Ensemble, "ENSEMBLE", ValueKind::Text},
    {Property::Arranger, "ARRANGER", ValueKind::Contacts},
    {Property::Conductor, "CONDUCTOR", ValueKind::Contacts},
    {Property::Opus, "OPUS", ValueKind::Integer},
    {Property::Label, "LABEL", ValueKind::Text},
    {Property::Compilation, "COMPILATION", ValueKind::Text},
    {Property::License, "LICENSE", ValueKind::Text},
    {Property::EmbeddedRating, "RATING", ValueKind::Percent},
    {Property::Lyrics, "LYRICS", ValueKind::Text},
    {Property::ReplayGainAlbumPeak, "REPLAYGAIN_ALBUM_PEAK", ValueKind::Decimal},
    {Property::ReplayGainAlbumGain, "REPLAYGAIN_ALBUM_GAIN", ValueKind::Decimal},
    {Property::ReplayGainTrackPeak, "REPLAYGAIN_TRACK_PEAK", ValueKind::Decimal},
    {Property::ReplayGainTrackGain, "REPLAYGAIN_TRACK_GAIN", ValueKind::Decimal},
    {Property::Description, "DESCRIPTION", ValueKind::Text},
};
const int tagKeyCount = int(std::size(tagKeys));

namespace
{
const QString mp4FreeformPrefix = QStringLiteral("----:com.apple.iTunes:");

// The leading number of a text, C locale: "3/12", "+1.25 dB", " 0.988".
QRegularExpressionMatch leadingNumber(const QString &text, bool withFraction)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression integer(QStringLiteral("^\\s*(\\d+)"));
    thread_local const QRegularExpression decimal(QStringLiteral("^\\s*([+-]?(?:\\d+\\.?\\d*|\\.\\d+))"));
    return (withFraction ? decimal : integer).match(text);
}

QVariant yearFromText(const QString &text)
{
    thread_local const QRegularExpression year(QStringLiteral("^\\s*(\\d{4})(?!\\d)"));
    const QRegularExpressionMatch match = year.match(text);
    if (match.hasMatch())
        return match.captured(1).toInt();
    // Dates written day first ("03.05.2021") or in words.
    const QDateTime dateTime = ExtractorPlugin::dateTimeFromString(text.trimmed());
    return dateTime.isValid() ? QVariant(dateTime.date().year()) : QVariant();
}

QVariant percentRating(const QString &text)
{
    const QRegularExpressionMatch match = leadingNumber(text, true);
    if (!match.hasMatch())
        return {};
    const double percent = match.captured(1).toDouble();
    const int rating = int(std::lround(std::clamp(percent, 0.0, 100.0) / 10.0));
    return rating > 0 ? QVariant(rating) : QVariant();
}

QVariant numberFromText(ValueKind kind, const QString &text)
{
    const QRegularExpressionMatch match = leadingNumber(text, kind == ValueKind::Decimal);
    if (!match.hasMatch())
        return {};
    bool ok = false;
    if (kind == ValueKind::Decimal) {
        const double value = match.captured(1).toDouble(&ok);
        return ok && std::isfinite(value) ? QVariant(value) : QVariant();
    }
    const int value = match.captured(1).toInt(&ok);
    return ok ? QVariant(value) : QVariant();
}
}

namespace
{
// The translations are protected members of every frame; a subclass may call them.
struct FrameTables : TagLib::ID3v2::Frame {
    static void fill()
    {
        // Each call fills the table it reads when that is still empty.
        frameIDToKey("TIT2");
        keyToFrameID("TITLE");
        txxxToKey("MusicBrainz Album Id");
        keyToTXXX("MUSICBRAINZ_ALBUMID");
        // Read when a property map is split into frames (TIPL and TMCL roles).
        TagLib::ID3v2::TextIdentificationFrame::involvedPeopleMap();
    }
};
}

void prepareTagLib()
{
    FrameTables::fill();
}

QString toQString(const TagLib::String &text)
{
    return QString::fromUtf8(text.toCString(true));
}

const TagKey *tagKeyForName(const QString &key)
{
    const QString field = key.section(QLatin1Char(':'), 0, 0).toUpper();
    const bool hasRole = field.size() != key.size();
    const auto found = std::find_if(std::begin(tagKeys), std::end(tagKeys), [&field, hasRole](const TagKey &row) {
        return field == QLatin1String(row.key) && (row.withRoles || !hasRole);
    });
    return found == std::end(tagKeys) ? nullptr : found;
}

QVariantList valuesFromText(ValueKind kind, const QString &text)
{
    QVariant value;
    switch (kind) {
    case ValueKind::Text:
        value = text.trimmed();
        break;
    case ValueKind::Contacts: {
        QVariantList names;
        const QStringList contacts = ExtractorPlugin::contactsFromString(text);
        for (const QString &name : contacts) {
            if (!name.trimmed().isEmpty())
                names.append(name.trimmed());
        }
        return names;
    }
    case ValueKind::Integer:
    case ValueKind::Decimal:
        value = numberFromText(kind, text);
        break;
    case ValueKind::Year:
        value = yearFromText(text);
        break;
    case ValueKind::Percent:
        value = percentRating(text);
        break;
    }
    if (!value.isValid() || (value.userType() == QMetaType::QString && value.toString().isEmpty()))
        return {};
    return {value};
}

namespace
{
// The property-map key of a role in an ID3v2.3 involved-people list: the roles TagLib
// knows (producer, arranger...) under their own keys, any other, an instrument as in
// "drum", as a musician credit.
TagLib::String involvedPersonKey(const TagLib::String &role)
{
    const TagLib::ID3v2::KeyConversionMap &known = TagLib::ID3v2::TextIdentificationFrame::involvedPeopleMap();
    const TagLib::String upper = role.upper();
    const auto found = known.find(upper);
    return found != known.end() ? found->second : TagLib::String("PERFORMER:") + upper;
}

// ID3v2.3 keeps every credit in one IPLS frame, which TagLib reads as a TIPL frame and
// leaves out whole as soon as one role is outside its table.
void addInvolvedPeople(TagLib::File *file, TagLib::PropertyMap &map)
{
    TagLib::ID3v2::Tag *tag = id3v2TagOf(file);
    if (!tag || tag->header()->majorVersion() > 3)
        return;
    const TagLib::ID3v2::FrameList frames = tag->frameList("TIPL");
    for (TagLib::ID3v2::Frame *frame : frames) {
        auto *list = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame *>(frame);
        if (!list || list->asProperties().unsupportedData().isEmpty())
            continue;
        const TagLib::StringList fields = list->fieldList();
        for (unsigned int i = 0; i + 1 < fields.size(); i += 2) {
            if (!fields[i + 1].isEmpty())
                map[involvedPersonKey(fields[i])].append(fields[i + 1]);
        }
    }
}
}

TagLib::PropertyMap readTagMap(TagLib::File *file)
{
    TagLib::PropertyMap map = file->properties();
    addInvolvedPeople(file, map);
    // TagLib maps only a few iTunes freeform atoms; ReplayGain and friends stay "unsupported".
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file)) {
        if (!mp4->hasMP4Tag())
            return map;
        const TagLib::MP4::ItemMap items = mp4->tag()->itemMap();
        for (auto it = items.begin(); it != items.end(); ++it) {
            const QString name = toQString(it->first);
            if (!name.startsWith(mp4FreeformPrefix, Qt::CaseInsensitive))
                continue;
            const TagLib::String key(name.mid(mp4FreeformPrefix.size()).toUpper().toStdString(), TagLib::String::UTF8);
            if (!map.contains(key))
                map.insert(key, it->second.toStringList());
        }
    }
    return map;
}

int id3v2Rating(TagLib::File *file)
{
    TagLib::ID3v2::Tag *tag = id3v2TagOf(file);
    if (!tag)
        return 0;
    const TagLib::ID3v2::FrameList frames = tag->frameList("POPM");
    for (TagLib::ID3v2::Frame *frame : frames) {
        auto *popm = dynamic_cast<TagLib::ID3v2::PopularimeterFrame *>(frame);
        const int value = popm ? popm->rating() : 0;
        // The star steps that players write: 1, 64, 128, 196 and 255 for one to five stars.
        if (value > 0)
            return value < 32 ? 2 : value < 96 ? 4 : value < 160 ? 6 : value < 224 ? 8 : 10;
    }
    return 0;
}
}
}
