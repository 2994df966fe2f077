/*
 * Implements a plug-in that claims one MIME type of its own and answers with a fixed title, type,
 * text and image without looking at the input, so a caller can compare what arrives with exact
 * values, even for a path that names nothing.
 */
#include <velmora/extraction.h>

// Written as a third-party plug-in would be: only the public header.
class InstallCheckExtractor : public Velmora::ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "installcheckextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)
public:
    explicit InstallCheckExtractor(QObject *parent = nullptr)
        : Velmora::ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {QStringLiteral("text/x-velmora-installcheck")};
    }

    void extract(Velmora::ExtractionResult *result) override
    {
        result->add(Velmora::Property::Title, QStringLiteral("from the plug-in"));
        result->addType(Velmora::Type::Document);
        result->append(QStringLiteral("plug-in text"));
        result->addImageData({{Velmora::EmbeddedImageData::FrontCover, QByteArray("cover bytes")}});
    }
};

#include "installcheckextractor.moc"
