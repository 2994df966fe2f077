#ifndef VELMORA_PLUGINMETADATAFINDER_P_H
#define VELMORA_PLUGINMETADATAFINDER_P_H

#include <QJsonObject>
#include <QString>
#include <QVector>

#include <functional>

namespace Velmora
{
/// One plug-in library found on disk, described without loading it.
class PluginMetaData
{
public:
    PluginMetaData() = default;
    PluginMetaData(const QString &fileName, const QJsonObject &rawData);

    /// Absolute path of the library file.
    QString fileName() const;
    /// The plug-in's own JSON "MetaData" object; empty when it carries none.
    QJsonObject rawData() const;

private:
    QString m_fileName;
    QJsonObject m_rawData;
};

namespace PluginMetaDataFinder
{
enum Option {
    NoOptions = 0,
    /// Also report libraries whose "MetaData" object is empty (or that carry no Qt metadata at all).
    AllowEmptyMetaData = 1,
};
Q_DECLARE_FLAGS(Options, Option)

using Filter = std::function<bool(const PluginMetaData &)>;

/**
 * The plug-in libraries in @p relativeDir below every directory of
 * QCoreApplication::libraryPaths() (QT_PLUGIN_PATH first), then below the
 * library's installed plug-in directory. Within a directory the files come in
 * name order; a file name seen in an earlier directory hides later ones.
 * Libraries are only inspected (QPluginLoader::metaData), never loaded; what a
 * file holds is read once in the process and read again only once the file was
 * replaced or written to. Thread-safe.
 * An empty @p filter keeps every record. Works without a QCoreApplication.
 */
QVector<PluginMetaData> findPlugins(const QString &relativeDir, const Filter &filter = Filter(), Options options = NoOptions);
}
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::PluginMetaDataFinder::Options)

#endif
