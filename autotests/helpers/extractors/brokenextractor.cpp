#include "testextractor.h"

// Defined nowhere: the dynamic loader refuses the library, while its metadata
// can still be read from the file.
extern int velmora_test_symbol_defined_nowhere;

class BrokenExtractor : public TestExtractor
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "brokenextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)
public:
    BrokenExtractor()
        : TestExtractor({QStringLiteral("text/x-velmora-broken")}, QString::number(velmora_test_symbol_defined_nowhere))
    {
    }
};

#include "brokenextractor.moc"
