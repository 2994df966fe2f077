// A valid Qt plug-in whose root object is a plain QObject, not a writer plug-in.
#include <QObject>
#include <QtPlugin>

class NotAWriter : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.ox.velmora.test.NotAWriter")
};

#include "notawriter.moc"
