/*
 * Hands a write to a separate helper process and turns the outcome into a WriteStatus. The
 * manifest supplies the MIME types and the program to run. writeWithStatus() does the work: it
 * builds the request with writeRequest(), performs one HelperRun, then checks for a crash, for a
 * JSON object and for its status, in that order. write() takes the same path and drops the result.
 */
#include "writing/externalwriter_p.h"

#include "common/helpermanifest_p.h"
#include "common/helperrun_p.h"
#include "pluginsupport/logging_p.h"
#include "pluginsupport/translation_p.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace Velmora
{
struct ExternalWriterPrivate {
    HelperManifest manifest;
};

namespace
{
QJsonObject writeRequest(const WriteData &data)
{
    QJsonObject properties;
    const PropertyValueMap values = data.properties();
    // Each assignment replaces the previous one of its property, so the value
    // last in map order, the one added first, is sent.
    for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
        // The helper sees properties by table name, not by enum number. Values without a JSON type
        // of their own, such as date-times, travel as strings.
        properties.insert(PropertyInfo(it.key()).name(), QJsonValue::fromVariant(it.value()));
    }
    return QJsonObject{
        {QStringLiteral("path"), data.inputUrl()},
        {QStringLiteral("mimetype"), data.inputMimetype()},
        {QStringLiteral("properties"), properties},
    };
}
}

ExternalWriter::ExternalWriter(QObject *parent)
    : WriterPlugin(parent)
    , d(new ExternalWriterPrivate)
{
}

ExternalWriter::ExternalWriter(const QString &helperDir)
    : WriterPlugin(nullptr)
    , d(new ExternalWriterPrivate)
{
    // When nothing is found the manifest stays as default-constructed and the object remains
    // usable, with writes reported as NotSupported.
    if (const auto manifest = HelperManifest::find(helperDir, HelperManifest::writerPresence)) {
        d->manifest = *manifest;
    } else {
        qCDebug(VELMORA_LOG) << "Path does not seem to contain a valid plugin";
    }
}

ExternalWriter::~ExternalWriter() = default;

QStringList ExternalWriter::mimetypes() const
{
    return d->manifest.mimetypes;
}

void ExternalWriter::write(const WriteData &data)
{
    // The status is discarded here; callers that need the outcome use writeWithStatus().
    writeWithStatus(data);
}

namespace
{
// The optional "reason" of a failed answer, in the words of WriteStatus; a helper
// that gives none (or one we do not know) has simply failed.
WriteStatus::Code codeForReason(const QString &reason)
{
    // Keys match exactly, including case.
    static const QHash<QString, WriteStatus::Code> codes = {
        {QStringLiteral("not-found"), WriteStatus::FileNotFound},
        {QStringLiteral("permission-denied"), WriteStatus::PermissionDenied},
        {QStringLiteral("not-supported"), WriteStatus::NotSupported},
        {QStringLiteral("invalid-file"), WriteStatus::InvalidFile},
        {QStringLiteral("no-space"), WriteStatus::NoSpace},
    };
    return codes.value(reason, WriteStatus::Failed);
}
}

WriteStatus ExternalWriter::writeWithStatus(const WriteData &data)
{
    // Tested before anything is built or started, so a missing manifest costs no process.
    if (d->manifest.program.isEmpty()) {
        return WriteStatus(WriteStatus::NotSupported, i18n("The writer program has no usable manifest").toString());
    }
    const QJsonObject request = writeRequest(data);
    // A helper still running when run goes out of scope is killed and reaped.
    HelperRun run(d->manifest.program);
    run.start();
    run.exchange(request);
    // Fetched ahead of the checks because the crash branch and the reported-failure branch both
    // log it.
    const QByteArray errorOutput = run.standardError();
    // Comes before parsing, so whatever a crashed helper managed to print is not taken as its
    // answer.
    if (run.crashed()) {
        qCDebug(VELMORA_LOG) << "Something went wrong while trying to write data";
        qCDebug(VELMORA_LOG) << errorOutput;
        return WriteStatus(WriteStatus::Failed, i18n("The writer program crashed").toString());
    }
    const QJsonDocument answer = QJsonDocument::fromJson(run.standardOutput());
    // Empty or malformed output parses to a null document, which is no object either; a JSON array
    // is turned down the same way.
    if (!answer.isObject()) {
        return WriteStatus(WriteStatus::Failed, i18n("The writer program gave no answer").toString());
    }
    const QJsonObject root = answer.object();
    // A missing or non-string "status" reads as an empty string and so counts as failure.
    if (root.value(QLatin1String("status")).toString() == QLatin1String("OK")) {
        return WriteStatus();
    }
    // May be empty when the helper gives no text; the code returned below still marks the failure.
    const QString error = root.value(QLatin1String("error")).toString();
    qCDebug(VELMORA_LOG) << error;
    qCDebug(VELMORA_LOG) << errorOutput;
    return WriteStatus(codeForReason(root.value(QLatin1String("reason")).toString()), error);
}
}
