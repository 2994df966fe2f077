#include "testextractor.h"

// No metadata: the collection has to load it to learn its types.
class BetaExtractor : public TestExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID)
    Q_INTERFACES(Velmora::ExtractorPlugin)
public:
    BetaExtractor()
        : TestExtractor({QStringLiteral("text/x-velmora-shared"), QStringLiteral("application/octet-stream")}, QStringLiteral("beta"))
    {
    }
};

#include "betaextractor.moc"
