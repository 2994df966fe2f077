/*
 * Holds the state of an extraction that is not specific to where the results go: the input's URL,
 * MIME type and flags, set at construction, and the images and warnings added meanwhile.
 */
#include <velmora/extraction.h>

namespace Velmora
{
struct ExtractionResultPrivate {
    QString url;
    QString mimetype;
    ExtractionResult::Flags flags;
    QMap<EmbeddedImageData::ImageType, QByteArray> images;
    QStringList warnings;
};

ExtractionResult::ExtractionResult(const QString &url, const QString &mimetype, const Flags &flags)
    : d(new ExtractionResultPrivate{url, mimetype, flags, {}, {}})
{
}

// Copies the private data, so a warning added to one result later does not appear in the other.
ExtractionResult::ExtractionResult(const ExtractionResult &other)
    : d(new ExtractionResultPrivate(*other.d))
{
}

ExtractionResult::~ExtractionResult() = default;

QString ExtractionResult::inputUrl() const
{
    return d->url;
}

QString ExtractionResult::inputMimetype() const
{
    return d->mimetype;
}

ExtractionResult::Flags ExtractionResult::inputFlags() const
{
    return d->flags;
}

void ExtractionResult::addImageData(QMap<EmbeddedImageData::ImageType, QByteArray> &&images)
{
    // Replaces the whole map: images from an earlier call are gone, not merged.
    d->images = std::move(images);
}

QMap<EmbeddedImageData::ImageType, QByteArray> ExtractionResult::imageData() const
{
    return d->images;
}

void ExtractionResult::addWarning(const QString &warning)
{
    // Each text is kept once, in the order of first appearance.
    if (!d->warnings.contains(warning)) {
        d->warnings.append(warning);
    }
}

QStringList ExtractionResult::warnings() const
{
    return d->warnings;
}
}
