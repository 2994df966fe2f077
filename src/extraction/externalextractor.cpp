#include "extraction/externalextractor_p.h"

#include "common/helpermanifest_p.h"
#include "common/helperrun_p.h"
#include "common/logging_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Velmora
{
struct ExternalExtractorPrivate {
    HelperManifest manifest;
};

namespace
{
// Like QJsonValue::toVariant, but every number becomes a double: Qt 5.15 keeps
// whole numbers as integers, and helpers must see one rule for all numbers.
QVariant toVariant(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Array: {
        QVariantList list;
        const QJsonArray array = value.toArray();
        for (const QJsonValue &element : array) {
            list.append(toVariant(element));
        }
        return list;
    }
    case QJsonValue::Object: {
        QVariantMap map;
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            map.insert(it.key(), toVariant(it.value()));
        }
        return map;
    }
    default:
        return value.toVariant();
    }
}

// Reports the "properties" of an answer; only canonical property names count.
void reportProperties(const QJsonObject &properties, ExtractionResult *result)
{
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        const QString key = it.key();
        if (key == QLatin1String("typeInfo")) {
            result->addType(TypeInfo::fromName(it.value().toString()).type());
        } else if (key == QLatin1String("text")) {
            result->append(it.value().toString());
        } else {
            // The name lookup ignores case; the helper must use the exact name.
            const PropertyInfo info = PropertyInfo::fromName(key);
            if (info.name() == key) {
                result->add(info.property(), toVariant(it.value()));
            }
        }
    }
}
}

ExternalExtractor::ExternalExtractor(QObject *parent)
    : ExtractorPlugin(parent)
    , d(new ExternalExtractorPrivate)
{
}

ExternalExtractor::ExternalExtractor(const QString &helperDir)
    : ExtractorPlugin(nullptr)
    , d(new ExternalExtractorPrivate)
{
    if (const auto manifest = HelperManifest::find(helperDir, HelperManifest::extractorPresence)) {
        d->manifest = *manifest;
    } else {
        qCDebug(VELMORA_LOG) << helperDir << "does not seem to contain a valid plugin";
    }
}

ExternalExtractor::~ExternalExtractor() = default;

QStringList ExternalExtractor::mimetypes() const
{
    return d->manifest.mimetypes;
}

void ExternalExtractor::extract(ExtractionResult *result)
{
    const QJsonObject request{
        {QStringLiteral("path"), result->inputUrl()},
        {QStringLiteral("mimetype"), result->inputMimetype()},
    };
    // A helper still running when run goes out of scope is killed and reaped.
    HelperRun run(d->manifest.program);
    if (!run.start(true)) {
        qCWarning(VELMORA_LOG) << "External extractor" << d->manifest.program << "failed to start:" << run.errorString();
        return;
    }
    run.exchange(request);
    if (run.crashed()) {
        qCWarning(VELMORA_LOG) << "External extractor" << d->manifest.program << "failed to index" << result->inputUrl() << "-"
                               << run.standardError();
        return;
    }
    reportExternalAnswer(run.standardOutput(), result);
}

void reportExternalAnswer(const QByteArray &answer, ExtractionResult *result)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    if (!document.isObject()) {
        return;
    }
    const QJsonObject root = document.object();
    reportProperties(root.value(QLatin1String("properties")).toObject(), result);
    // A helper that could not parse a file of its type says why.
    if (root.value(QLatin1String("status")).toString() != QLatin1String("OK")) {
        qCWarning(VELMORA_LOG) << "External extractor could not read" << result->inputUrl() << root.value(QLatin1String("error")).toString();
    }
}
}
