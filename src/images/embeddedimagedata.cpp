#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/writing.h>

#include "pluginsupport/translation_p.h"

#include <QMimeDatabase>

namespace Velmora
{
namespace
{
// Built when the library is loaded, so the list needs no guard when first asked for.
const QStringList supportedMimeTypes = {
    QStringLiteral("audio/flac"),
    QStringLiteral("audio/mp4"),
    QStringLiteral("audio/mpeg"),
    QStringLiteral("audio/mpeg3"),
    QStringLiteral("audio/ogg"),
    QStringLiteral("audio/opus"),
    QStringLiteral("audio/wav"),
    QStringLiteral("audio/x-aiff"),
    QStringLiteral("audio/x-ape"),
    QStringLiteral("audio/x-mpeg"),
    QStringLiteral("audio/x-ms-wma"),
    QStringLiteral("audio/x-musepack"),
    QStringLiteral("audio/x-opus+ogg"),
    QStringLiteral("audio/x-speex+ogg"),
    QStringLiteral("audio/x-vorbis+ogg"),
    QStringLiteral("audio/x-wav"),
    QStringLiteral("audio/x-wavpack"),
};
}

struct EmbeddedImageDataPrivate {
    QMimeDatabase mimeDatabase;
    WriteStatus writeStatus;

    QString mimeTypeOf(const QString &filePath) const
    {
        return mimeDatabase.mimeTypeForFile(filePath).name();
    }
};

EmbeddedImageData::EmbeddedImageData()
    : d(new EmbeddedImageDataPrivate)
{
}

EmbeddedImageData::EmbeddedImageData(const EmbeddedImageData &)
    : d(new EmbeddedImageDataPrivate)
{
}

EmbeddedImageData &EmbeddedImageData::operator=(const EmbeddedImageData &)
{
    return *this;
}

namespace
{
// A failure outweighs any success, and a reported success outweighs writers that tell nothing.
WriteStatus combined(const WriteStatus &soFar, const WriteStatus &next)
{
    if (soFar.isFailure() || next.code() == WriteStatus::Unknown) {
        return soFar;
    }
    return next;
}
}

EmbeddedImageData::~EmbeddedImageData() = default;

QStringList EmbeddedImageData::mimeTypes() const
{
    return supportedMimeTypes;
}

QMap<EmbeddedImageData::ImageType, QByteArray> EmbeddedImageData::imageData(const QString &filePath, ImageTypes types) const
{
    // The wanted roles reach no extractor (the request carries no roles) and
    // do not narrow the answer: callers get every picture that was found.
    Q_UNUSED(types)
    const QString mimeType = d->mimeTypeOf(filePath);
    const ExtractorCollection collection;
    SimpleExtractionResult result(filePath, mimeType, ExtractionResult::RequestImages);
    const QList<Extractor *> extractors = collection.fetchExtractors(mimeType);
    for (Extractor *extractor : extractors) {
        // Each report of images replaces the earlier ones: the last extractor with pictures wins.
        extractor->extract(&result);
    }
    return result.imageData();
}

void EmbeddedImageData::writeImageData(const QString &filePath, QMap<ImageType, QByteArray> &images)
{
    const QString mimeType = d->mimeTypeOf(filePath);
    const WriterCollection collection;
    WriteData data(filePath, mimeType);
    data.addImageData(images);
    const QList<Writer *> writers = collection.fetchWriters(mimeType);
    if (writers.isEmpty()) {
        d->writeStatus = WriteStatus(WriteStatus::NotSupported, i18n("No writer can change files of type %1").subs(mimeType).toString());
        return;
    }
    WriteStatus status(WriteStatus::Unknown);
    for (Writer *writer : writers) {
        writer->write(data);
        status = combined(status, writer->status());
    }
    d->writeStatus = status;
}

WriteStatus EmbeddedImageData::writeStatus() const
{
    return d->writeStatus;
}
}
