#include "testextractor.h"

// No metadata and no types: left out of the collection.
class EmptyExtractor : public TestExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ox.velmora.ExtractorPlugin")
    Q_INTERFACES(Velmora::ExtractorPlugin)
public:
    EmptyExtractor()
        : TestExtractor({}, QStringLiteral("empty"))
    {
    }
};

#include "emptyextractor.moc"
