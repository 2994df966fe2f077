#include <velmora/extraction.h>

#include <QObject>

// A loadable plug-in whose root object does not implement the extractor interface.
class NotAnExtractor : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "notanextractor.json")
};

#include "notanextractor.moc"
