// The archive extractor helper: lists archives, compressed files and comic books
// with libarchive, confined, and answers one JSON object ("status", "error",
// "properties") per request. Started long-lived by the library (its manifest
// asks for it), it confines itself once, then answers one request per line,
// each file handed over as a descriptor, until its input ends or it has been
// idle for a while; started without descriptors it answers one request.

#include "archivereader_p.h"
#include "helperrequest_p.h"
#include "sandbox_p.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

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
    std::fprintf(stderr, "velmora_archive: %s\n", message.toLocal8Bit().constData());
    answer(QJsonObject{{QStringLiteral("status"), QStringLiteral("Error")}, {QStringLiteral("error"), message}});
    return 1;
}

int answerWith(bool read, const QJsonObject &properties, const QString &error)
{
    if (!read) {
        return fail(error);
    }
    return answer(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("properties"), properties}});
}

QString sandboxFailure(const std::string &error)
{
    return QStringLiteral("cannot set up the sandbox, not reading the file: %1").arg(QString::fromStdString(error));
}

int serve()
{
    if (!VelmoraHelper::prepareServing()) {
        return 1;
    }
    VelmoraHelper::RequestCpuLimits limits;
    std::string sandboxError = "cannot create the CPU timers";
    const bool confined =
        limits.create(0, VelmoraArchive::CpuTimeLimit) && VelmoraArchive::confineServedProcess(&sandboxError);
    VelmoraHelper::Request request;
    while (VelmoraHelper::nextRequest(&request)) {
        if (!confined) {
            fail(sandboxFailure(sandboxError));
            continue;
        }
        QJsonObject properties;
        QString error;
        limits.arm();
        const bool read = VelmoraArchive::extractArchiveMetadata(request.fd, request.mimetype,
                                                                 request.wants("plainText"), &properties, &error);
        limits.disarm();
        answerWith(read, properties, error);
    }
    return 0;
}

int answerOnce()
{
    VelmoraHelper::closeDescriptorsFrom(3);
    const QJsonObject request = QJsonDocument::fromJson(VelmoraHelper::readRequest()).object();
    const QString path = request.value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        return fail(QStringLiteral("the request names no file"));
    }
    std::string sandboxError;
    if (!VelmoraArchive::confineProcess(&sandboxError)) {
        return fail(sandboxFailure(sandboxError));
    }
    QJsonObject properties;
    QString error;
    const bool read = VelmoraArchive::extractArchiveMetadata(path, request.value(QStringLiteral("mimetype")).toString(),
                                                             true, &properties, &error);
    return answerWith(read, properties, error);
}
}

int main()
{
    return VelmoraHelper::servedWithDescriptors() ? serve() : answerOnce();
}
