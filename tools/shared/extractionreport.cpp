/*
 * Turns the extraction of one file into a line of JSON. runExtractors() fills the caller's result
 * and returns the warnings; reportObject() reads both, so it comes after the extractors have run.
 * A path that could not be read gets a small object with the error instead, and jsonLine() prints
 * either kind.
 */
#include "extractionreport.h"
#include "messagecapture.h"

#include "translation_p.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace Velmora;

QStringList typeNames(const SimpleExtractionResult &result, bool labels)
{
    QStringList types;
    for (Type::Type type : result.types()) {
        const TypeInfo info(type);
        const QString name = labels ? info.displayName() : info.name();
        // Compared after the name is chosen, so two types whose labels read the same give one
        // entry.
        if (!types.contains(name)) {
            types.append(name);
        }
    }
    return types;
}

QStringList runExtractors(const ExtractorCollection &collection, const QString &path, const QString &shownPath,
                          SimpleExtractionResult *result)
{
    // Starts before the extractors are fetched, so that warnings logged on this thread while
    // fetching are kept as well.
    const MessageCapture capture;
    const QList<Extractor *> extractors = collection.fetchExtractors(result->inputMimetype());
    for (Extractor *extractor : extractors) {
        extractor->extract(result);
    }
    QStringList warnings;
    // Tested first, so an empty file gets this reason whether or not an extractor takes its type.
    if (result->inputMimetype() == QLatin1String("application/x-zerosize")) {
        warnings.append(i18n("The file is empty").toString());
    } else if (extractors.isEmpty()) {
        warnings.append(i18n("No extractor reads files of type %1").subs(result->inputMimetype()).toString());
    }
    // Each message is a copy because replace() edits it in place.
    for (QString message : capture.messages()) {
        // An alias means nothing to the user.
        warnings.append(path == shownPath ? message : message.replace(path, shownPath));
    }
    return warnings;
}

QJsonObject reportObject(const QString &shownPath, const SimpleExtractionResult &result,
                         const QVector<PropertyValues> &properties, const QStringList &warnings, bool withText)
{
    QJsonObject object;
    object.insert(QStringLiteral("path"), shownPath);
    object.insert(QStringLiteral("mimetype"), result.inputMimetype());
    object.insert(QStringLiteral("types"), QJsonArray::fromStringList(typeNames(result)));
    QJsonObject values;
    for (const PropertyValues &entry : properties) {
        // One value stands bare and any other count becomes an array: a single 7 gives 7, while 7
        // and 8 give [7,8] and an empty list gives [].
        const QJsonValue value = entry.second.size() == 1 ? QJsonValue::fromVariant(entry.second.first())
                                                          : QJsonValue(QJsonArray::fromVariantList(entry.second));
        values.insert(PropertyInfo(entry.first).name(), value);
    }
    object.insert(QStringLiteral("properties"), values);
    if (withText) {
        object.insert(QStringLiteral("text"), result.text());
    }
    if (!warnings.isEmpty()) {
        object.insert(QStringLiteral("warnings"), QJsonArray::fromStringList(warnings));
    }
    return object;
}

QJsonObject errorObject(const QString &shownPath, const QString &error)
{
    return QJsonObject{{QStringLiteral("path"), shownPath}, {QStringLiteral("error"), error}};
}

QByteArray jsonLine(const QJsonObject &object)
{
    // Compact output has no line breaks and JSON escapes those inside strings, so the one added
    // here ends the record.
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}
