// Shared by the tests of the shipped extractor plug-ins: loading a built
// plug-in by path, comparing reported values with their exact type, and
// damaged copies of fixtures.

#ifndef VELMORA_EXTRACTORPLUGINTEST_H
#define VELMORA_EXTRACTORPLUGINTEST_H

#include <velmora/extraction.h>
#include <velmora/vocabulary.h>

#include <QDateTime>
#include <QFile>
#include <QJsonObject>
#include <QPluginLoader>
#include <QRandomGenerator>
#include <QStringList>
#include <QTest>
#include <QVariant>

#include <algorithm>
#include <cmath>

#include <sys/stat.h>

namespace VelmoraTest
{
/// The plug-in's root object, or null with @p error set. The library stays loaded.
inline Velmora::ExtractorPlugin *loadExtractor(const QString &path, QString *error)
{
    QPluginLoader loader(path);
    QObject *root = loader.instance();
    auto *plugin = qobject_cast<Velmora::ExtractorPlugin *>(root);
    if (!plugin) {
        *error = root ? QStringLiteral("root object is no ExtractorPlugin") : loader.errorString();
    }
    return plugin;
}

/// The members of the "MimeTypes" object in the plug-in's JSON metadata, sorted.
inline QStringList metaDataMimeTypes(const QString &path)
{
    QPluginLoader loader(path);
    QStringList types = loader.metaData().value(QLatin1String("MetaData")).toObject()
                            .value(QLatin1String("MimeTypes")).toObject().keys();
    types.sort();
    return types;
}

inline QString describe(const QVariant &value)
{
    if (!value.isValid()) {
        return QStringLiteral("(nothing)");
    }
    const QDateTime dateTime = value.toDateTime();
    QString text = value.userType() == QMetaType::QDateTime
        ? dateTime.toString(Qt::ISODate) + QStringLiteral(" timeSpec ") + QString::number(dateTime.timeSpec())
        : value.toString();
    return text + QStringLiteral(" [") + QLatin1String(value.typeName()) + QLatin1Char(']');
}

/// Equal values of the same variant type; doubles to six significant digits,
/// date-times in every field (QDateTime's own == compares only the instant).
inline bool sameValue(const QVariant &actual, const QVariant &expected)
{
    if (actual.userType() != expected.userType()) {
        return false;
    }
    if (expected.userType() == QMetaType::Double) {
        const double a = actual.toDouble();
        const double e = expected.toDouble();
        return std::abs(a - e) <= 1e-6 * std::max(1.0, std::abs(e));
    }
    if (expected.userType() == QMetaType::QDateTime) {
        const QDateTime a = actual.toDateTime();
        const QDateTime e = expected.toDateTime();
        return a.isValid() && a.date() == e.date() && a.time() == e.time() && a.timeSpec() == e.timeSpec()
            && a.offsetFromUtc() == e.offsetFromUtc();
    }
    return actual == expected;
}

/// Empty when the single value reported for @p property matches @p expected (an
/// invalid @p expected: nothing reported), else what went wrong.
inline QString checkValue(const Velmora::PropertyValueMap &properties, Velmora::Property::Property property,
                          const QVariant &expected)
{
    const QVariantList values = properties.values(property);
    if (!expected.isValid()) {
        return values.isEmpty() ? QString() : QStringLiteral("unexpected value ") + describe(values.first());
    }
    if (values.size() != 1) {
        return QStringLiteral("%1 values instead of one").arg(values.size());
    }
    if (!sameValue(values.first(), expected)) {
        return QStringLiteral("got %1, expected %2").arg(describe(values.first()), describe(expected));
    }
    return QString();
}

/// The columns of a plug-in's own table: fixture, property, expected value (invalid: none).
inline void addPropertyColumns()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("property");
    QTest::addColumn<QVariant>("expected");
}

inline void addPropertyRow(const char *name, const char *file, Velmora::Property::Property property,
                           const QVariant &expected)
{
    QTest::newRow(name) << QString::fromLatin1(file) << int(property) << expected;
}

/// checkValue() on the current row of a table made with addPropertyColumns().
inline void verifyPropertyRow(const Velmora::PropertyValueMap &properties)
{
    QFETCH(int, property);
    QFETCH(QVariant, expected);
    const QString failure = checkValue(properties, Velmora::Property::Property(property), expected);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
}

/// One row, named after it, for each fixture in @p names, in a column "file".
inline void addFixtureRows(const QStringList &names)
{
    QTest::addColumn<QString>("file");
    for (const QString &name : names) {
        QTest::newRow(qPrintable(name)) << name;
    }
}

/// Empty when every reported value has its property's declared value type.
inline QString checkValueTypes(const Velmora::PropertyValueMap &properties)
{
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const Velmora::PropertyInfo info(it.key());
        if (it.value().userType() != int(info.valueType())) {
            return QStringLiteral("%1 reported as %2").arg(info.name(), describe(it.value()));
        }
        if (it.value().userType() == QMetaType::QDateTime && !it.value().toDateTime().isValid()) {
            return info.name() + QStringLiteral(" is an invalid date-time");
        }
    }
    return QString();
}

/// Deterministic noise, optionally behind a real format's magic bytes.
inline QByteArray garbage(int size, const QByteArray &magic = QByteArray())
{
    QRandomGenerator generator(4711);
    QByteArray bytes = magic;
    while (bytes.size() < size) {
        bytes.append(char(generator.bounded(256)));
    }
    return bytes;
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// A named pipe nobody writes to: opening it for reading would block for ever.
inline bool makeFifo(const QString &path)
{
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
}

#endif
