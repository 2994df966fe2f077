/*
 * Reads and writes pictures embedded in files by handing the work to the extractors and writers
 * registered for the file's MIME type. Reading keeps the pictures of one extractor, filtered by
 * the wanted roles; writing passes the same data to each matching writer and merges their statuses
 * into one. That merged status is the state kept between calls, so it describes the latest write.
 */
#include <velmora/embeddedimagedata.h>
#include <velmora/extraction.h>
#include <velmora/writing.h>

#include "pluginsupport/translation_p.h"
#include "writing/writercollection_p.h"

#include <QMimeDatabase>

namespace Velmora
{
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

// A copy starts with a fresh private part: the status of the source's last write is not carried
// over. Assignment likewise leaves the target's own status as it was.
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
    // The first failure sticks, and among reported successes the latest replaces the earlier ones.
    if (soFar.isFailure() || next.code() == WriteStatus::Unknown) {
        return soFar;
    }
    return next;
}
}

EmbeddedImageData::~EmbeddedImageData() = default;

QStringList EmbeddedImageData::mimeTypes() const
{
    // Asked of the writers found now, as the other calls find theirs: no list of our
    // own to drift from what the installed writers store.
    WriterCollectionPrivate found;
    found.loadPlugins();
    found.addExternalWriters();
    QStringList types;
    for (const Writer &writer : found.writers) {
        const QStringList served = writer.mimetypes();
        for (const QString &type : served) {
            // Several writers may serve one type, so duplicates are skipped here; the sort below
            // makes the order independent of that of the writers.
            if (writer.writableImageTypes(type) && !types.contains(type)) {
                types.append(type);
            }
        }
    }
    types.sort();
    return types;
}

QMap<EmbeddedImageData::ImageType, QByteArray> EmbeddedImageData::imageData(const QString &filePath, ImageTypes types) const
{
    const QString mimeType = d->mimeTypeOf(filePath);
    const ExtractorCollection collection;
    const QList<Extractor *> extractors = collection.fetchExtractors(mimeType);
    QMap<ImageType, QByteArray> found;
    for (Extractor *extractor : extractors) {
        // Each extractor on a result of its own: the last one with pictures of the wanted roles wins.
        SimpleExtractionResult result(filePath, mimeType, ExtractionResult::RequestImages);
        extractor->extract(&result);
        QMap<ImageType, QByteArray> wanted = result.imageData();
        for (auto it = wanted.begin(); it != wanted.end();) {
            // erase() returns the entry after the removed one, so the loop advances in just one of
            // the two branches.
            it = types.testFlag(it.key()) ? std::next(it) : wanted.erase(it);
        }
        // An extractor that finds nothing wanted does not discard earlier pictures: with a front
        // cover from the first and nothing from the second, the cover is returned.
        if (!wanted.isEmpty()) {
            found = std::move(wanted);
        }
    }
    return found;
}

void EmbeddedImageData::writeImageData(const QString &filePath, QMap<ImageType, QByteArray> &images)
{
    const QString mimeType = d->mimeTypeOf(filePath);
    const WriterCollection collection;
    WriteData data(filePath, mimeType);
    data.addImageData(images);
    const QList<Writer *> writers = collection.fetchWriters(mimeType);
    if (writers.isEmpty()) {
        // Set before returning, so that writeStatus() does not go on reporting an earlier call.
        d->writeStatus = WriteStatus(WriteStatus::NotSupported, i18n("No writer can change files of type %1").subs(mimeType).toString());
        return;
    }
    // Stays Unknown when no writer reports anything.
    WriteStatus status(WriteStatus::Unknown);
    for (Writer *writer : writers) {
        writer->write(data);
        // Each status is taken right after its own write. A failure does not stop the loop:
        // success, failure, success still runs all three writers and ends as the failure.
        status = combined(status, writer->status());
    }
    d->writeStatus = status;
}

WriteStatus EmbeddedImageData::writeStatus() const
{
    return d->writeStatus;
}
}
