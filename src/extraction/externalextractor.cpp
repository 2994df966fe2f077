#include "extraction/externalextractor_p.h"

#include "common/helpermanifest_p.h"
#include "common/logging_p.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace Velmora
{
struct ExternalExtractorPrivate {
    QStringList mimetypes;
    QString program;
};

namespace
{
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
                result->add(info.property(), it.value().toVariant());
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
    if (!HelperManifest::isPresent(helperDir, HelperManifest::Presence::FileEntry)) {
        qCDebug(VELMORA_LOG) << helperDir << "does not seem to contain a valid plugin";
        return;
    }
    const HelperManifest manifest = HelperManifest::read(helperDir);
    d->mimetypes = manifest.mimetypes;
    d->program = manifest.program;
}

ExternalExtractor::~ExternalExtractor() = default;

QStringList ExternalExtractor::mimetypes() const
{
    return d->mimetypes;
}

void ExternalExtractor::extract(ExtractionResult *result)
{
    const QJsonObject request{
        {QStringLiteral("path"), result->inputUrl()},
        {QStringLiteral("mimetype"), result->inputMimetype()},
    };
    // A helper still running when run goes out of scope is killed and reaped.
    HelperRun run(d->program);
    if (!run.start(true)) {
        qCWarning(VELMORA_LOG) << "External extractor" << d->program << "failed to start:" << run.errorString();
        return;
    }
    run.exchange(request);
    if (run.crashed()) {
        qCWarning(VELMORA_LOG) << "External extractor" << d->program << "failed to index" << result->inputUrl() << "-"
                               << run.standardError();
        return;
    }
    const QJsonDocument answer = QJsonDocument::fromJson(run.standardOutput());
    if (!answer.isObject()) {
        return;
    }
    const QJsonObject root = answer.object();
    reportProperties(root.value(QLatin1String("properties")).toObject(), result);
    if (root.value(QLatin1String("status")).toString() != QLatin1String("OK")) {
        qCDebug(VELMORA_LOG) << root.value(QLatin1String("error")).toString();
    }
}
}
