/*
 * Bridges the extractor interface to helper programs that speak JSON. The constructor reads the
 * manifest, and extract() builds one request from the result's input, then either runs a fresh
 * helper or sends the request to a shared pool, depending on whether the manifest made the
 * constructor fetch one. Both ways end in reportExternalAnswer(), which turns the answer into
 * calls on the result. Failures are not returned to the caller: they become warnings on the
 * result, log lines, or both.
 */
#include "extraction/externalextractor_p.h"

#include "common/helpermanifest_p.h"
#include "common/helperrun_p.h"
#include "pluginsupport/logging_p.h"
#include "extraction/longlivedhelper_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace Velmora
{
struct ExternalExtractorPrivate {
    // Stays default-constructed when the helper directory has no valid manifest.
    HelperManifest manifest;
    // Only for a helper whose manifest asks to be long-lived: the process's pool of the program.
    std::shared_ptr<LongLivedHelperPool> helpers;
    // Passed along with each request of this extractor; the pool's own timeouts are not changed by
    // it.
    LongLivedHelperTimeouts timeouts;

    void runOnce(const QJsonObject &request, ExtractionResult *result) const;
    void runLongLived(const QJsonObject &request, ExtractionResult *result) const;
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
    // Null, booleans and strings hold no numbers, so Qt's own conversion will do.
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
            // A value that is no string reads as an empty name here, and as empty text below.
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

// The flags as names a helper can test for without knowing our enumeration's values.
QJsonArray flagNames(ExtractionResult::Flags flags)
{
    // Metadata and plain text together give ["metaData", "plainText"]; no flag set gives an empty
    // array, not a missing key.
    QJsonArray names;
    if (flags & ExtractionResult::ExtractMetaData) {
        names.append(QStringLiteral("metaData"));
    }
    if (flags & ExtractionResult::ExtractPlainText) {
        names.append(QStringLiteral("plainText"));
    }
    if (flags & ExtractionResult::RequestImages) {
        names.append(QStringLiteral("images"));
    }
    return names;
}
}

void ExternalExtractorPrivate::runOnce(const QJsonObject &request, ExtractionResult *result) const
{
    // A helper still running when run goes out of scope is killed and reaped.
    HelperRun run(manifest.program);
    if (!run.start()) {
        qCWarning(VELMORA_LOG) << "External extractor" << manifest.program << "failed to start:" << run.errorString();
        result->addWarning(QStringLiteral("The extractor's helper program failed to start: ") + run.errorString());
        return;
    }
    // The outcome is judged by crashed() afterwards, and only then is the collected output parsed.
    run.exchange(request);
    if (run.crashed()) {
        qCWarning(VELMORA_LOG) << "External extractor" << manifest.program << "failed to index" << result->inputUrl()
                               << "-" << run.standardError();
        result->addWarning(QStringLiteral("The extractor's helper program failed"));
        return;
    }
    reportExternalAnswer(run.standardOutput(), result);
}

// Reads the private data without changing it, so that threads can share one extractor; the pool
// does its own locking.
void ExternalExtractorPrivate::runLongLived(const QJsonObject &request, ExtractionResult *result) const
{
    using Outcome = LongLivedHelperReply::Outcome;
    // The request must be compact: the pool ends it with a newline, and the line breaks of
    // indented JSON would split it into several requests.
    const LongLivedHelperReply reply =
        helpers->request(QJsonDocument(request).toJson(QJsonDocument::Compact), result->inputUrl(), timeouts);
    switch (reply.outcome) {
    case Outcome::Answered:
        reportExternalAnswer(reply.answer, result);
        break;
    case Outcome::NotStarted:
        qCWarning(VELMORA_LOG) << "External extractor" << manifest.program << "failed to start:" << reply.error;
        result->addWarning(QStringLiteral("The extractor's helper program failed to start: ") + reply.error);
        break;
    // Comes only from a pool that hands over descriptors, since only that one opens the file
    // itself. The helper never saw the request, so this is not reported as a helper failure.
    case Outcome::NotOpened:
        qCDebug(VELMORA_LOG) << "External extractor" << manifest.program << "cannot open" << result->inputUrl() << "-"
                             << reply.error;
        break;
    case Outcome::Failed:
        // Whether it missed its deadline, died or printed something else: as a crashed one-shot helper.
        qCWarning(VELMORA_LOG) << "External extractor" << manifest.program << "failed to index" << result->inputUrl()
                               << "-" << reply.standardError;
        result->addWarning(QStringLiteral("The extractor's helper program failed"));
        break;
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
    // A directory without a usable manifest still gives a valid object; the collection drops it
    // because it serves no MIME types.
    if (const auto manifest = HelperManifest::find(helperDir, HelperManifest::extractorPresence)) {
        d->manifest = *manifest;
    } else {
        qCDebug(VELMORA_LOG) << helperDir << "does not seem to contain a valid plugin";
    }
    // Holding the pool keeps it alive: shared() itself remembers pools only by weak pointers.
    // Extractors with the same program and the same descriptor setting get the same pool.
    if (d->manifest.longLived) {
        d->helpers = LongLivedHelperPool::shared(d->manifest.program, d->manifest.fileDescriptor);
    }
}

ExternalExtractor::~ExternalExtractor() = default;

QStringList ExternalExtractor::mimetypes() const
{
    return d->manifest.mimetypes;
}

void ExternalExtractor::extract(ExtractionResult *result)
{
    QJsonObject request{
        {QStringLiteral("path"), result->inputUrl()},
        {QStringLiteral("mimetype"), result->inputMimetype()},
    };
    // Sent only to helpers whose manifest asks for the flags; the others get just the path and the
    // MIME type.
    if (d->manifest.extractionFlags) {
        request.insert(QStringLiteral("flags"), flagNames(result->inputFlags()));
    }
    if (d->helpers) {
        d->runLongLived(request, result);
    } else {
        d->runOnce(request, result);
    }
}

void ExternalExtractor::startHelperAhead()
{
    if (d->helpers) {
        d->helpers->startAhead();
    }
}

// To be called before other threads use extract(), which reads the timeouts without a lock.
void ExternalExtractor::setLongLivedTimeouts(const LongLivedHelperTimeouts &timeouts)
{
    d->timeouts = timeouts;
}

void reportExternalAnswer(const QByteArray &answer, ExtractionResult *result)
{
    const QJsonDocument document = QJsonDocument::fromJson(answer);
    // An answer from the pool has already passed this test; the output of a one-shot helper is
    // first checked here.
    if (!document.isObject()) {
        return;
    }
    const QJsonObject root = document.object();
    // Reported before the status is looked at, so what a helper found before it hit an error still
    // counts. A missing "status" is not "OK" either: {"properties": {}} ends in a warning.
    reportProperties(root.value(QLatin1String("properties")).toObject(), result);
    // A helper that could not parse a file of its type says why.
    if (root.value(QLatin1String("status")).toString() != QLatin1String("OK")) {
        qCWarning(VELMORA_LOG) << "External extractor could not read" << result->inputUrl() << root.value(QLatin1String("error")).toString();
        result->addWarning(QStringLiteral("Cannot read the file: ") + root.value(QLatin1String("error")).toString());
    }
}
}
