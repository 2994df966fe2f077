// An extractor plug-in for the embedded image tests. It appends its name to
// "<file>.log", so a test sees the order in which extractors ran, and reports one
// picture for each role in IMAGE_ROLES (none when empty). Each picture's bytes
// name the plug-in, the role and the request's flags and MIME type, so a test can
// tell whose map it got and what it was asked for. It also reports a property,
// a type and text, which a request for images only must not pass on.
#include <velmora/extraction.h>

#include <QFile>

class ImageExtractor : public Velmora::ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID)
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit ImageExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return QStringLiteral(EXTRACTOR_MIMETYPES).split(QLatin1Char(','));
    }

    void extract(Velmora::ExtractionResult *result) override
    {
        QFile log(result->inputUrl() + QStringLiteral(".log"));
        if (log.open(QIODevice::Append))
            log.write(EXTRACTOR_NAME "\n");
        result->add(Velmora::Property::Title, QStringLiteral(EXTRACTOR_NAME));
        result->addType(Velmora::Type::Image);
        result->append(QStringLiteral(EXTRACTOR_NAME));

        QMap<Velmora::EmbeddedImageData::ImageType, QByteArray> images;
        const QStringList roles = QStringLiteral(IMAGE_ROLES).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &role : roles) {
            const QByteArray bytes = EXTRACTOR_NAME ":" + role.toLatin1() + ":" + QByteArray::number(uint(result->inputFlags())) + ":"
                + result->inputMimetype().toLatin1();
            images.insert(Velmora::EmbeddedImageData::ImageType(role.toUInt()), bytes);
        }
        if (!images.isEmpty())
            result->addImageData(std::move(images));
    }
};

#include "imageextractor.moc"
