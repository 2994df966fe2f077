#ifndef VELMORA_EXTRACTION_H
#define VELMORA_EXTRACTION_H

/**
 * @file extraction.h
 * Extraction: results, extractor plug-ins, extractors and their collection, and propertiesInTableOrder().
 */

#include <velmora/embeddedimagedata.h>
#include <velmora/velmora_export.h>
#include <velmora/vocabulary.h>

#include <QByteArray>
#include <QDateTime>
#include <QFlags>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QPair>
#include <QVariant>
#include <QVector>

#include <memory>

namespace Velmora
{
/**
 * Property values by property: ordered by the property's value, and within
 * one property the most recently added value first, so value() yields the newest.
 * To show values in the order they were reported, use propertiesInTableOrder().
 */
using PropertyValueMap = QMultiMap<Property::Property, QVariant>;

/// One property with its values in the order they were reported, oldest first.
using PropertyValues = QPair<Property::Property, QVariantList>;

/**
 * The properties of @p properties in the vocabulary's table order (the order of
 * PropertyInfo::allNames(), the one a properties panel shows), each with its values
 * oldest first: the reverse of the map's own order within a property. Thread-safe.
 */
VELMORA_EXPORT QVector<PropertyValues> propertiesInTableOrder(const PropertyValueMap &properties);

/// Passed to SimpleExtractionResult::properties(PropertiesMapType); the value has no effect.
enum PropertiesMapType {
    MultiMap,
};

struct ExtractionResultPrivate;

/**
 * The sink an extractor plug-in reports into, and the request that tells it
 * which file to read and what is wanted. Derive from it to receive the data
 * elsewhere; SimpleExtractionResult collects it in memory.
 *
 * Reentrant: one result is filled and read by one thread at a time; the
 * extractor reports into it on the thread that called Extractor::extract().
 */
class VELMORA_EXPORT ExtractionResult
{
public:
    /// What the caller wants from the extractors.
    enum Flag : quint32 {
        ExtractNothing = 0, ///< nothing at all
        ExtractMetaData = 1, ///< property values and types
        ExtractPlainText = 2, ///< the file's plain text, through append()
        RequestImages = 4, ///< embedded pictures, through addImageData()
        ExtractEverything = ExtractMetaData | ExtractPlainText | RequestImages, ///< all three
    };
    /// A set of Flag values.
    Q_DECLARE_FLAGS(Flags, Flag)

    /**
     * A request for the file at @p url, which must be the path of a local file
     * (not a "file:" URL), of MIME type @p mimetype, for what @p flags asks.
     * Extractors trust @p mimetype as given.
     */
    ExtractionResult(const QString &url, const QString &mimetype = QString(), const Flags &flags = Flags{ExtractMetaData | ExtractPlainText});
    /// The same input and images as @p other.
    ExtractionResult(const ExtractionResult &other);
    ExtractionResult &operator=(const ExtractionResult &) = delete;
    virtual ~ExtractionResult();

    /// Path of the local file to read.
    QString inputUrl() const;
    /// The MIME type given at construction.
    QString inputMimetype() const;
    /// What was asked for at construction.
    Flags inputFlags() const;

    /// Replaces the images held so far by @p images; nothing is merged.
    void addImageData(QMap<EmbeddedImageData::ImageType, QByteArray> &&images);
    /// The images reported last, by role.
    QMap<EmbeddedImageData::ImageType, QByteArray> imageData() const;

    /**
     * Records why the file could not be read, or not completely: an English
     * sentence without the file's name ("Cannot read the audio file"), the one
     * the extractor also logs in the category "ox.velmora". So a caller tells
     * "nothing found" (no warning) from "could not read" without reading logs.
     * Extractors of the library and its shipped plug-ins report here; a plug-in
     * that does not is still served, its failures only logged. The same text
     * given twice is kept once.
     */
    void addWarning(const QString &warning);
    /// What addWarning() recorded, oldest first; empty when the extractors met no problem.
    QStringList warnings() const;

    /// Reports a piece of the file's plain text.
    virtual void append(const QString &text) = 0;
    /// Reports one value of a property; values are never replaced.
    virtual void add(Property::Property property, const QVariant &value) = 0;
    /// Reports a coarse file type.
    virtual void addType(Type::Type type) = 0;

private:
    std::unique_ptr<ExtractionResultPrivate> d;
};

struct SimpleExtractionResultPrivate;

/// Collects what extractors report: properties, text (each piece followed by a space) and types.
/// Reentrant, like ExtractionResult; copies are independent.
class VELMORA_EXPORT SimpleExtractionResult : public ExtractionResult
{
public:
    /// An empty result for the local file at @p url; see ExtractionResult::ExtractionResult().
    SimpleExtractionResult(const QString &url, const QString &mimetype = QString(), const Flags &flags = Flags{ExtractMetaData | ExtractPlainText});
    /// A copy of the input, images and findings of @p other.
    SimpleExtractionResult(const SimpleExtractionResult &other);
    /// Copies properties, text and types only; the input and images stay.
    SimpleExtractionResult &operator=(const SimpleExtractionResult &other);
    ~SimpleExtractionResult() override;

    void add(Property::Property property, const QVariant &value) override;
    void addType(Type::Type type) override;
    void append(const QString &text) override;

    /**
     * Every value reported, by property. Within one property the newest value comes
     * first; propertiesInTableOrder() gives them in the order to show them.
     */
    PropertyValueMap properties() const;
    /// The same map as properties().
    PropertyValueMap properties(PropertiesMapType) const;
    /// The text reported, each piece followed by a space.
    QString text() const;
    /// The types reported, in order, duplicates kept.
    QList<Type::Type> types() const;

    /// Equal properties (in order), text and types; the input and images are not compared.
    bool operator==(const SimpleExtractionResult &other) const;

private:
    std::unique_ptr<SimpleExtractionResultPrivate> d;
};

/**
 * Base class of extractor plug-ins. A plug-in library declares
 * Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "name.json")
 * and Q_INTERFACES(Velmora::ExtractorPlugin); its JSON lists the served MIME
 * types as the members of a "MimeTypes" object, so it is loaded only when needed.
 *
 * Thread-safety: a plug-in library has one root object in the process, which
 * every collection shares, so extract() and mimetypes() must be thread-safe:
 * several threads may call extract() on the same object at once, each with its
 * own result and file. Keep per-file state on the stack, not in the object;
 * guard a library that is not reentrant with a lock of the plug-in's own; do
 * process-wide set-up of a library in the constructor. The library loads
 * plug-ins one at a time, so no two plug-in constructors run at once, but other
 * plug-ins may be extracting on other threads meanwhile.
 */
class VELMORA_EXPORT ExtractorPlugin : public QObject
{
    Q_OBJECT
public:
    /// A plug-in object; the plug-in loader creates the root object without parent.
    explicit ExtractorPlugin(QObject *parent);
    ~ExtractorPlugin() override;

    /// The MIME types this plug-in reads.
    virtual QStringList mimetypes() const = 0;
    /// Reads the file named by result->inputUrl() and reports what it finds.
    virtual void extract(ExtractionResult *result) = 0;

    /// The first of @p mimetype and its ancestors that this plug-in lists, or a null string.
    QString getSupportedMimeType(const QString &mimetype) const;

    /**
     * Reads a date or date-time written in one of the common text forms (ISO 8601,
     * "yyyy-MM-dd", "dd.MM.yyyy", a year alone, ...). When none fits, writes a
     * warning to the default logging category and returns a null QDateTime.
     * Thread-safe; the locale readings follow the default QLocale.
     */
    static QDateTime dateTimeFromString(const QString &dateString);
    /**
     * Splits a text of several names at ",", else at ";", else at " ft ", " feat. "
     * or " feat " (case-sensitive), after removing braces; the names come back
     * trimmed, in order. Thread-safe.
     */
    static QStringList contactsFromString(const QString &string);
};

class ExtractorCollection;
struct ExtractorPrivate;

/// Handle of one extractor plug-in, owned by an ExtractorCollection. Move-only.
/// Used on the thread that uses its collection.
class VELMORA_EXPORT Extractor
{
public:
    /// Whether the extractor deletes its plug-in object.
    enum ExtractorPluginOwnership {
        OwnedByExtractor = 0, ///< deleted with the extractor
        NotOwnedByExtractor = 1, ///< left alive, as the root object of a plug-in library must be
    };

    /// An extractor without plug-in: extract() does nothing until one is set.
    Extractor();
    /// Takes over the plug-in and state of @p other, which may then only be destroyed.
    Extractor(Extractor &&other);
    Extractor(const Extractor &) = delete;
    Extractor &operator=(const Extractor &) = delete;
    Extractor &operator=(Extractor &&) = delete;
    virtual ~Extractor();

    /// Runs the plug-in on @p result (not taken over); does nothing without a plug-in.
    void extract(ExtractionResult *result);
    /// The plug-in's own list (metadata is not consulted); empty without a plug-in.
    QStringList mimetypes() const;
    /// The plug-in's JSON metadata as a variant map.
    QMap<QString, QVariant> extractorProperties() const;

    /// Sets the plug-in object; one set before is neither deleted nor given up.
    void setExtractorPlugin(ExtractorPlugin *plugin);
    /// With OwnedByExtractor (the default) the extractor deletes its plug-in when destroyed.
    void setAutoDeletePlugin(ExtractorPluginOwnership autoDelete);
    /// Sets the metadata extractorProperties() answers with.
    void setMetaData(const QMap<QString, QVariant> &metaData);

private:
    bool loadPlugin();

    std::unique_ptr<ExtractorPrivate> d;
    friend class ExtractorCollection;
    friend struct ExtractorCollectionPrivate;
};

struct ExtractorCollectionPrivate;

/**
 * Every extractor of the installation: in-process plug-ins from the plug-in
 * directory "ox5/velmora" ("ox6/velmora" on Qt 6) and helper programs from the external extractor
 * directory. Plug-ins with metadata are loaded only when fetched.
 * Neither copied nor moved.
 *
 * Reentrant: one collection, with the extractors it hands out, is used by one
 * thread at a time, fetchExtractors() included (it loads plug-ins and changes
 * the index although const); give every worker thread a collection of its own.
 * Collections on different threads may extract at once.
 */
class VELMORA_EXPORT ExtractorCollection
{
public:
    ExtractorCollection();
    ExtractorCollection(const ExtractorCollection &) = delete;
    ExtractorCollection &operator=(const ExtractorCollection &) = delete;
    virtual ~ExtractorCollection();

    /**
     * Extractors for @p mimetype (exact, case-sensitive), else for its nearest ancestor
     * that has some, never falling back to "application/octet-stream"; empty when none.
     * Loads the plug-ins it returns and drops those that fail from the index, so it
     * changes the collection although const. The collection keeps ownership: the
     * pointers stay valid for its life and must not be deleted.
     *
     * The match is exact: an alias finds nothing ("audio/mp3" none of what
     * "audio/mpeg" finds), nor does an empty type (a SimpleExtractionResult's
     * default). Ask with the canonical name, which
     * QMimeDatabase().mimeTypeForName(alias).name() gives, or take the type
     * from the file (MimeUtils::strictMimeType()). An empty list means that no
     * extractor serves the type, not that the file holds nothing.
     */
    QList<Extractor *> fetchExtractors(const QString &mimetype) const;
    /// Every extractor whose plug-in is or can be loaded, in the order found; owned by the collection.
    QList<Extractor *> allExtractors();

private:
    std::unique_ptr<ExtractorCollectionPrivate> d;
};
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::ExtractionResult::Flags)
/// The interface identifier of ExtractorPlugin, the IID its plug-ins declare; fixed for good.
#define VELMORA_EXTRACTOR_PLUGIN_IID "org.ox.velmora.ExtractorPlugin"
Q_DECLARE_INTERFACE(Velmora::ExtractorPlugin, VELMORA_EXTRACTOR_PLUGIN_IID)

#endif
