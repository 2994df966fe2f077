#ifndef VELMORA_VOCABULARY_H
#define VELMORA_VOCABULARY_H

/**
 * @file vocabulary.h
 * The vocabulary: the Property and Type enumerations, PropertyInfo and TypeInfo.
 *
 * Labels and formatted values are in the language of the current locale, as
 * gettext picks it from the environment (LANGUAGE, LC_ALL, LC_MESSAGES, LANG)
 * once the program has set its locale up: constructing a QCoreApplication does
 * (it calls setlocale()); a program without one calls setlocale(LC_ALL, "")
 * itself before asking for a label. Until then labels are in English.
 */

#include <velmora/velmora_export.h>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

/// Everything the library offers.
namespace Velmora
{
/// The metadata properties, with their names known to the meta-object system.
namespace Property
{
Q_NAMESPACE_EXPORT(VELMORA_EXPORT)
/**
 * The metadata properties. Each enumerator is the property's name with its
 * first letter in upper case (Property::AlbumArtist is "albumArtist");
 * PropertyInfo gives each one's label, value type and formatting.
 * The values are fixed: applications and helper programs store them.
 */
enum Property : qint32 {
    Empty = 0,
    BitRate,
    Channels,
    Duration,
    Genre,
    SampleRate,
    TrackNumber,
    ReleaseYear,
    Comment,
    Artist,
    Album, // 10
    AlbumArtist,
    Composer,
    Lyricist,
    Author,
    Title,
    Subject,
    Generator,
    PageCount,
    WordCount,
    LineCount, // 20
    Language,
    Copyright,
    Publisher,
    CreationDate,
    Keywords,
    Width,
    Height,
    AspectRatio,
    FrameRate,
    Manufacturer, // 30
    Model,
    ImageDateTime,
    ImageOrientation,
    PhotoFlash,
    PhotoPixelXDimension,
    PhotoPixelYDimension,
    PhotoDateTimeOriginal,
    PhotoFocalLength,
    PhotoFocalLengthIn35mmFilm,
    PhotoExposureTime, // 40
    PhotoFNumber,
    PhotoApertureValue,
    PhotoExposureBiasValue,
    PhotoWhiteBalance,
    PhotoMeteringMode,
    PhotoISOSpeedRatings,
    PhotoSaturation,
    PhotoSharpness,
    PhotoGpsLatitude,
    PhotoGpsLongitude, // 50
    PhotoGpsAltitude,
    TranslationUnitsTotal,
    TranslationUnitsWithTranslation,
    TranslationUnitsWithDraftTranslation,
    TranslationLastAuthor,
    TranslationLastUpDate,
    TranslationTemplateDate,
    OriginUrl,
    OriginEmailSubject,
    OriginEmailSender, // 60
    OriginEmailMessageId,
    DiscNumber,
    Location,
    Performer,
    Ensemble,
    Arranger,
    Conductor,
    Opus,
    Label,
    Compilation, // 70
    License,
    EmbeddedRating,
    Lyrics,
    ReplayGainAlbumPeak,
    ReplayGainAlbumGain,
    ReplayGainTrackPeak,
    ReplayGainTrackGain,
    Description, // 78
};
// qDebug() prints "Velmora::Property::Title", QML and QMetaEnum know the names.
Q_ENUM_NS(Property)
}

/// The coarse file types, with their names known to the meta-object system.
namespace Type
{
Q_NAMESPACE_EXPORT(VELMORA_EXPORT)
/// The coarse file types. Type::Empty stands for no type.
enum Type : qint32 {
    Empty = 0,
    Archive,
    Audio,
    Video,
    Image,
    Document,
    Spreadsheet,
    Presentation,
    Text,
    Folder,
};
Q_ENUM_NS(Type)
}

struct PropertyRow;

/**
 * Name, translated label, value type and display formatting of one property.
 *
 * A PropertyInfo is one reference to a constant row of the property table and
 * is meant to be created and copied freely; it never dangles. Unknown input
 * gives the fallback row: property 0, name "empty", label "Empty", value
 * type 0 (QVariant::Invalid). Thread-safe, static functions included: the table
 * is constant, and the name lookups are built once under a lock.
 */
class VELMORA_EXPORT PropertyInfo
{
public:
    /// The fallback row.
    PropertyInfo();
    /// The row of @p property, or the fallback row for Property::Empty and out-of-range values.
    PropertyInfo(Property::Property property);
    /// The same row as @p other.
    PropertyInfo(const PropertyInfo &other);
    /// Refers to the row of @p other.
    PropertyInfo &operator=(const PropertyInfo &other);
    ~PropertyInfo();

    /// The property of the row; Property::Empty for the fallback row.
    Property::Property property() const;
    /// The canonical machine name, such as "albumArtist".
    QString name() const;
    /**
     * The display label, translated at each call into the language of the
     * application's locale (the LANGUAGE and LC_MESSAGES environment settings).
     */
    QString displayName() const;
    /**
     * The type of the values extractors report for the property. Qt 6, which
     * deprecates QVariant::Type, gets the QMetaType::Type of the same number:
     * compared as an int with QMetaType::QString, QMetaType::Int... it reads
     * the same on both.
     */
#if QT_VERSION_MAJOR >= 6
    QMetaType::Type valueType() const;
#else
    QVariant::Type valueType() const;
#endif
    /// Whether a desktop search indexer should index the property's values as text.
    bool shouldBeIndexed() const;
    /**
     * The text a user interface shows for @p value. Lists are joined with the
     * locale's list pattern; string-valued properties join their strings as
     * they are, others format each element.
     */
    QString formatAsDisplayString(const QVariant &value) const;

    /// Whether both refer to the same row.
    bool operator==(const PropertyInfo &other) const;

    /// Looks a name up ignoring letter case; an unknown name gives the fallback row.
    static PropertyInfo fromName(const QString &name);
    /// The 78 property names in table order; "empty" is not among them.
    static QStringList allNames();

private:
    const PropertyRow *m_row;
};

struct TypeInfoPrivate;

/// Name and translated label of one coarse file type. Reentrant; fromName() is thread-safe.
class VELMORA_EXPORT TypeInfo
{
public:
    /// The label is translated now, in the current language, and kept.
    TypeInfo(Type::Type type);
    /// A copy of the type and of its label as translated then.
    TypeInfo(const TypeInfo &other);
    /// Takes the type and label of @p other.
    TypeInfo &operator=(const TypeInfo &other);
    ~TypeInfo();

    /// The type.
    Type::Type type() const;
    /// The machine name, such as "Audio"; "Empty" for Type::Empty.
    QString name() const;
    /// The label, translated when the object was made.
    QString displayName() const;

    /// Whether both stand for the same type.
    bool operator==(const TypeInfo &other) const;
    /// Whether both stand for the same type.
    bool operator==(const TypeInfo &other);

    /// Looks a name up ignoring letter case, without trimming; unknown names give Type::Empty.
    static TypeInfo fromName(const QString &name);

private:
    std::unique_ptr<TypeInfoPrivate> d;
};
}

#endif
