// The package metadata of EPUB books written into their package document (OPF),
// found as the extractor finds it; every other entry is copied as it was.

#include "boundedxmlreader.h"
#include "packagemetadatawriting.h"

#include <velmora/writing.h>

#include <QLoggingCategory>

namespace Velmora
{
namespace
{
Q_LOGGING_CATEGORY(EPUBWRITER_LOG, "ox.velmora", QtInfoMsg)

using Element = MetadataXmlEditor::Element;
using namespace PackageMetadataWriting;

const QString ContainerNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:container");
const QString OpfNs = QStringLiteral("http://www.idpf.org/2007/opf");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString PackageMediaType = QStringLiteral("application/oebps-package+xml");

Element dc(const char *name)
{
    return Element{DcNs, QString::fromLatin1(name), QStringLiteral("dc")};
}

// Properties kept in one element each; the first one is the book's (further
// titles are subtitles, further creators illustrators or editors), and it keeps
// its attributes, since EPUB 3 refinements point at its id.
const QList<QPair<Property::Property, const char *>> SingleElements = {
    {Property::Title, "title"},         {Property::Author, "creator"},      {Property::Description, "description"},
    {Property::Language, "language"},   {Property::Publisher, "publisher"}, {Property::Copyright, "rights"},
};

bool hasWritableProperties(const PropertyValueMap &properties)
{
    for (const auto &entry : SingleElements) {
        if (properties.contains(entry.first))
            return true;
    }
    return properties.contains(Property::Keywords);
}

// The package document named by META-INF/container.xml, preferring the rootfile
// of the OPF media type, as the extractor does.
QString packageDocument(const ZipPackage &package)
{
    BoundedXmlReader reader(package.chunks(QStringLiteral("META-INF/container.xml")), 4 * 1024 * 1024);
    QString first;
    while (reader.readNext()) {
        if (!reader.isStart(ContainerNs, QStringLiteral("rootfile")))
            continue;
        const QXmlStreamAttributes attributes = reader.xml().attributes();
        const QString path = resolveEntryPath(QString(), attributes.value(QStringLiteral("full-path")).toString());
        if (attributes.value(QStringLiteral("media-type")) == PackageMediaType)
            return path;
        if (first.isEmpty())
            first = path;
    }
    return first;
}

Target targetFor(const ZipPackage &package, const PropertyValueMap &p)
{
    Target target{packageDocument(package), Element{OpfNs, QStringLiteral("metadata"), QStringLiteral("opf")}, {}};
    target.edit = [p](MetadataXmlEditor &editor) {
        for (const auto &entry : SingleElements) {
            if (p.contains(entry.first))
                editor.setFirst(dc(entry.second), newestText(p, entry.first));
        }
        if (p.contains(Property::Keywords))
            editor.setAll(dc("subject"), texts(p, Property::Keywords));
    };
    return target;
}
}

/// Writes the package metadata of EPUB books.
class EpubWriter : public WriterPlugin, public WriterStatusInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ox.velmora.WriterPlugin" FILE "epubwriter.json")
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface)

public:
    explicit EpubWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {QStringLiteral("application/epub+zip")};
    }

    void write(const WriteData &data) override
    {
        writeWithStatus(data);
    }

    WriteStatus writeWithStatus(const WriteData &data) override
    {
        const PropertyValueMap properties = data.properties();
        if (!hasWritableProperties(properties))
            return WriteStatus(WriteStatus::NotSupported, QStringLiteral("nothing given can be stored in a book"));
        const WriteStatus status = PackageMetadataWriting::write(
            data, [&properties](const ZipPackage &package) { return targetFor(package, properties); });
        if (!status.isOk())
            qCWarning(EPUBWRITER_LOG) << "Writing failed" << data.inputUrl() << status.errorString();
        return status;
    }
};
}

#include "epubwriter.moc"
