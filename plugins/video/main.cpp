// The video extractor helper: reads a JSON request ("path", "mimetype") on
// standard input, confines itself, reads the file's container with FFmpeg and
// prints one JSON answer ("status", "error", "properties") on standard output.

#include "sandbox_p.h"
#include "helperrequest_p.h"
#include "videoextractor_p.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

extern "C" {
#include <libavutil/log.h>
}

namespace
{
int answer(const QJsonObject &reply)
{
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "velmora_video: %s\n", message.toLocal8Bit().constData());
    answer(QJsonObject {{QStringLiteral("status"), QStringLiteral("Error")},
                        {QStringLiteral("error"), message}});
    return 1;
}
}

int main()
{
    const QJsonDocument request = QJsonDocument::fromJson(VelmoraHelper::readRequest());
    const QString path = request.object().value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        return fail(QStringLiteral("the request names no file"));
    }

    // Refused decoders make FFmpeg complain on every stream; standard error is only
    // read by the caller when the helper crashes, so keep it to fatal messages.
    av_log_set_level(AV_LOG_FATAL);

    std::string sandboxError;
    if (!VelmoraVideo::confineProcess(&sandboxError)) {
        return fail(QStringLiteral("cannot set up the sandbox, not reading the file: %1")
                        .arg(QString::fromStdString(sandboxError)));
    }

    QJsonObject properties;
    QString error;
    if (!VelmoraVideo::extractVideoMetadata(path, &properties, &error)) {
        return fail(error);
    }
    return answer(QJsonObject {{QStringLiteral("status"), QStringLiteral("OK")},
                               {QStringLiteral("properties"), properties}});
}
