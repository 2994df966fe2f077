#include <QObject>

// A loadable plug-in whose root object does not implement the extractor interface.
class NotAnExtractor : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ox.velmora.ExtractorPlugin" FILE "notanextractor.json")
};

#include "notanextractor.moc"
