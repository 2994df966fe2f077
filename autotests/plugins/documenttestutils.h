#ifndef VELMORA_DOCUMENTTESTUTILS_H
#define VELMORA_DOCUMENTTESTUTILS_H

// Shared by the tests of the document extractor plug-ins (pdf, office, epub).

#include <velmora/extraction.h>

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

namespace DocumentTest
{
using namespace Velmora;

/// The plug-in library @p name from the build tree, or null (with a failure message in @p error).
inline ExtractorPlugin *loadPlugin(QPluginLoader &loader, const QString &name, QString *error)
{
    loader.setFileName(QStringLiteral(VELMORA_BUILD_PLUGIN_DIR "/" VELMORA_EXTRACTOR_PLUGIN_SUBDIR "/") + name + QStringLiteral(".so"));
    auto *plugin = qobject_cast<ExtractorPlugin *>(loader.instance());
    if (!plugin) {
        *error = loader.errorString();
    }
    return plugin;
}

/// A fixture of the plug-in under test, in its folder FIXTURE_DIR.
inline QString fixture(const QString &name)
{
    return QStringLiteral(FIXTURE_DIR "/") + name;
}

/// The expected value of a list property: its strings, in the order they are reported.
inline QVariant list(const QStringList &values)
{
    QVariantList variants;
    for (const QString &value : values) {
        variants.append(value);
    }
    return variants;
}

/// Keeps every piece of text as its own entry, to check one append per page or paragraph.
class RecordingResult : public SimpleExtractionResult
{
public:
    using SimpleExtractionResult::SimpleExtractionResult;
    void append(const QString &text) override
    {
        pieces.append(text);
        SimpleExtractionResult::append(text);
    }
    QStringList pieces;
};

/**
 * Checks what @p properties hold for @p property: nothing for an invalid
 * @p expected; for a list, those values in the order they were reported; else
 * exactly one value, of the same type, equal (date-times also in their zone).
 */
inline bool checkProperty(const PropertyValueMap &properties, Property::Property property, const QVariant &expected, QString *message)
{
    QVariantList actual = properties.values(property);
    std::reverse(actual.begin(), actual.end());
    const QVariantList wanted = !expected.isValid() ? QVariantList()
        : expected.userType() == QMetaType::QVariantList ? expected.toList() : QVariantList{expected};
    auto describe = [](const QVariantList &values) {
        QStringList texts;
        for (const QVariant &value : values) {
            texts.append(QStringLiteral("%1(%2)").arg(QString::fromLatin1(value.typeName()),
                value.userType() == QMetaType::QDateTime ? value.toDateTime().toString(Qt::ISODateWithMs) + QLatin1Char(' ') + QString::number(value.toDateTime().timeSpec()) : value.toString()));
        }
        return texts.join(QStringLiteral(", "));
    };
    bool same = actual.size() == wanted.size();
    for (int i = 0; same && i < actual.size(); ++i) {
        same = actual.at(i).userType() == wanted.at(i).userType() && actual.at(i) == wanted.at(i);
        if (same && wanted.at(i).userType() == QMetaType::QDateTime) {
            const QDateTime a = actual.at(i).toDateTime();
            const QDateTime w = wanted.at(i).toDateTime();
            same = a.timeSpec() == w.timeSpec() && a.offsetFromUtc() == w.offsetFromUtc() && a.time() == w.time();
        }
    }
    if (!same) {
        *message = QStringLiteral("got [%1], wanted [%2]").arg(describe(actual), describe(wanted));
    }
    return same;
}

inline bool writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

/// @p data with @p count bytes overwritten at random places; the same @p seed gives the same copy.
inline QByteArray mutated(QByteArray data, quint32 seed, int count)
{
    QRandomGenerator random(seed);
    for (int i = 0; i < count && !data.isEmpty(); ++i) {
        data[int(random.bounded(quint32(data.size())))] = char(random.bounded(256));
    }
    return data;
}

inline QByteArray garbage(int size, quint32 seed)
{
    QByteArray data(size, '\0');
    QRandomGenerator random(seed);
    for (char &c : data) {
        c = char(random.bounded(256));
    }
    return data;
}
}

#endif
