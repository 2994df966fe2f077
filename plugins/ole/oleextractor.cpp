// Summary and document summary information of OLE2 compound files (Word,
// Excel, PowerPoint and Visio 97-2003 files and templates, and any other
// compound file that carries them), read through libgsf. Only the directory and
// the two property-set streams are read, each stream within a size bound.

// Before Qt's headers, whose "signals" keyword GIO uses as a name.
#include <gsf/gsf.h>

#include "oleextractor_mimetypes.h"
#include "documentreport.h"

#include "logging_p.h"

#include <velmora/extraction.h>

#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace Velmora
{
namespace
{
// Real property sets hold a few kilobytes (a thumbnail at most some hundred);
// larger ones are not read.
constexpr gsf_off_t PropertySetLimit = DocumentReport::MetaDataLimit;

struct ObjectUnref {
    void operator()(gpointer object) const
    {
        g_object_unref(object);
    }
};
template <typename T> using GsfPointer = std::unique_ptr<T, ObjectUnref>;

// The stream that names the application that wrote the file, and the file's type.
struct MainStream {
    const char *name;
    Type::Type type;
};
constexpr MainStream MainStreams[] = {
    {"WordDocument", Type::Document},  {"Workbook", Type::Spreadsheet},
    {"Book", Type::Spreadsheet},       {"PowerPoint Document", Type::Presentation},
    {"VisioDocument", Type::Document},
};

Type::Type typeOfStorage(GsfInfile *storage)
{
    for (const MainStream &stream : MainStreams) {
        if (GsfPointer<GsfInput> child{gsf_infile_child_by_name(storage, stream.name)}) {
            return stream.type;
        }
    }
    return Type::Empty;
}

// Reads one property set into @p meta. False when it is there and damaged.
bool readPropertySet(GsfInfile *storage, const char *name, GsfDocMetaData *meta)
{
    GsfPointer<GsfInput> stream{gsf_infile_child_by_name(storage, name)};
    if (!stream) {
        return true;
    }
    if (gsf_input_size(stream.get()) > PropertySetLimit) {
        qCDebug(VELMORA_LOG) << "Property set too large, not read:" << name << gsf_input_size(stream.get());
        return false;
    }
    GError *error = gsf_doc_meta_data_read_from_msole(meta, stream.get());
    if (error) {
        qCDebug(VELMORA_LOG) << "Damaged property set" << name << error->message;
        g_error_free(error);
        return false;
    }
    return true;
}

// A property's value as text: strings as they are, numbers in decimal, dates in ISO 8601.
QString valueText(GsfDocMetaData *meta, const char *name)
{
    GsfDocProp *property = gsf_doc_meta_data_lookup(meta, name);
    const GValue *value = property ? gsf_doc_prop_get_val(property) : nullptr;
    if (!value) {
        return QString();
    }
    if (G_VALUE_HOLDS_STRING(value)) {
        return QString::fromUtf8(g_value_get_string(value));
    }
    if (G_VALUE_HOLDS_INT(value)) {
        return QString::number(g_value_get_int(value));
    }
    if (G_VALUE_HOLDS_UINT(value)) {
        return QString::number(g_value_get_uint(value));
    }
    if (G_VALUE_HOLDS(value, GSF_TIMESTAMP_TYPE)) {
        const auto *stamp = static_cast<const GsfTimestamp *>(g_value_get_boxed(value));
        if (!stamp) {
            return QString();
        }
        char *text = gsf_timestamp_as_string(stamp);
        const QString result = QString::fromUtf8(text);
        g_free(text);
        return result;
    }
    return QString();
}

void reportMetaData(GsfDocMetaData *meta, Type::Type type, DocumentReport *report)
{
    const auto text = [meta](const char *name) { return valueText(meta, name); };
    report->addString(Property::Title, text(GSF_META_NAME_TITLE));
    report->addString(Property::Subject, text(GSF_META_NAME_SUBJECT));
    report->addString(Property::Author, text(GSF_META_NAME_CREATOR));
    report->addKeywords(text(GSF_META_NAME_KEYWORDS));
    report->addString(Property::Description, text(GSF_META_NAME_DESCRIPTION));
    report->addDate(Property::CreationDate, text(GSF_META_NAME_DATE_CREATED));
    // A presentation counts its slides as its pages.
    const QString pages = text(GSF_META_NAME_PAGE_COUNT);
    report->addCount(Property::PageCount,
                     pages.isEmpty() && type == Type::Presentation ? text(GSF_META_NAME_SLIDE_COUNT) : pages);
    report->addCount(Property::WordCount, text(GSF_META_NAME_WORD_COUNT));
    report->addCount(Property::LineCount, text(GSF_META_NAME_LINE_COUNT));
    report->addString(Property::Generator, text(GSF_META_NAME_GENERATOR));
    report->addString(Property::Language, text(GSF_META_NAME_LANGUAGE));
    report->addString(Property::Publisher, text(GSF_META_NAME_COMPANY));
}

void warn(ExtractionResult *result, const char *message)
{
    qCWarning(VELMORA_LOG) << message << result->inputUrl();
    result->addWarning(QLatin1String(message));
}

// libgsf's type system and its property-set reader's tables are set up lazily
// and without locks; one file at a time is read.
QMutex &gsfLock()
{
    static QMutex lock;
    return lock;
}

void readStorage(ExtractionResult *result)
{
    QMutexLocker locker(&gsfLock());
    GError *error = nullptr;
    const QByteArray path = QFile::encodeName(result->inputUrl());
    GsfPointer<GsfInput> input{gsf_input_stdio_new(path.constData(), &error)};
    if (!input) {
        qCDebug(VELMORA_LOG) << "Cannot open" << result->inputUrl() << (error ? error->message : "");
        g_clear_error(&error);
        warn(result, "Cannot read the file");
        return;
    }
    GsfPointer<GsfInfile> storage{gsf_infile_msole_new(input.get(), &error)};
    if (!storage) {
        qCDebug(VELMORA_LOG) << "Not an OLE2 compound file:" << (error ? error->message : "");
        g_clear_error(&error);
        warn(result, "Not an OLE2 compound file, or a damaged one");
        return;
    }
    GsfPointer<GsfDocMetaData> meta{gsf_doc_meta_data_new()};
    const bool summaryRead = readPropertySet(storage.get(), "\005SummaryInformation", meta.get());
    const bool documentSummaryRead = readPropertySet(storage.get(), "\005DocumentSummaryInformation", meta.get());
    if (!summaryRead || !documentSummaryRead) {
        warn(result, "The document's properties are damaged");
    }
    const Type::Type type = typeOfStorage(storage.get());
    DocumentReport report(result);
    if (type != Type::Empty) {
        report.addType(type);
    }
    reportMetaData(meta.get(), type, &report);
}
}

class OleExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "oleextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit OleExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
        gsf_init();
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
            return;
        }
        // Only regular files: libgsf would wait on a FIFO.
        if (!QFileInfo(result->inputUrl()).isFile()) {
            return;
        }
        readStorage(result);
    }
};
}

#include "oleextractor.moc"
