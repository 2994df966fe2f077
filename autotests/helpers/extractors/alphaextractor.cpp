#include "testextractor.h"

// Carries metadata, so the collection indexes it without loading it.
class AlphaExtractor : public TestExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "alphaextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)
public:
    AlphaExtractor()
        : TestExtractor({QStringLiteral("application/xml"), QStringLiteral("text/x-velmora-shared"), QStringLiteral("text/x-velmora-alpha")},
                        QStringLiteral("alpha"))
    {
    }
};

#include "alphaextractor.moc"
