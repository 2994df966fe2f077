#include "testextractor.h"

// Its metadata names the types as a list, not as an object: never indexed.
class ListExtractor : public TestExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "listextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)
public:
    ListExtractor()
        : TestExtractor({QStringLiteral("text/x-velmora-list")}, QStringLiteral("list"))
    {
    }
};

#include "listextractor.moc"
