#include "testextractor.h"

// No metadata and no types: left out of the collection.
class EmptyExtractor : public TestExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID)
    Q_INTERFACES(Velmora::ExtractorPlugin)
public:
    EmptyExtractor()
        : TestExtractor({}, QStringLiteral("empty"))
    {
    }
};

#include "emptyextractor.moc"
