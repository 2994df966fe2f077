// The video extractor helpers: each reads a JSON request ("path", "mimetype") on
// standard input, confines itself, reads the file's container (with FFmpeg, or
// with MediaInfoLib for the common containers: the reader it is linked with) and
// prints one JSON answer ("status", "error", "properties") on standard output.
// Started long-lived by the library (its manifest asks for it), it confines
// itself once and then answers one request per line, each file handed over as
// a descriptor, until its input ends or it has been idle for a while.

#include "sandbox_p.h"
#include "helperrequest_p.h"
#include "videoextractor_p.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

#include <unistd.h>

namespace
{
// Set while an answer is being printed: a CPU limit reached then is no reason to
// print another.
volatile sig_atomic_t answering = 0;

// A request that reaches the soft CPU limit (a reader looping on a crafted file,
// as MediaInfoLib does on some MP4 sample tables) gets a clean failure rather than
// a killed helper: the answer, written at once, then the helper exits and the next
// file gets a fresh one.
void onCpuLimit(int)
{
    static const char line[] =
        "{\"error\":\"reading the file took more CPU time than allowed\",\"status\":\"Error\"}\n";
    static const char note[] = "video helper: reading the file took more CPU time than allowed\n";
    if (!answering) {
        (void)!::write(STDERR_FILENO, note, sizeof note - 1);
        (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
        ::_exit(0); // answered: a helper may exit after any answer
    }
}

bool answerOnCpuLimit()
{
    struct sigaction action {
    };
    action.sa_handler = onCpuLimit;
    return ::sigaction(SIGXCPU, &action, nullptr) == 0;
}

int answer(const QJsonObject &reply)
{
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, message.toLocal8Bit().constData());
    answer(QJsonObject {{QStringLiteral("status"), QStringLiteral("Error")},
                        {QStringLiteral("error"), message}});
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
    VelmoraVideo::prepareReader();
    VelmoraHelper::RequestCpuLimits limits;
    std::string sandboxError = "cannot create the CPU timers";
    const bool confined = answerOnCpuLimit()
        && limits.create(VelmoraVideo::CpuTimeSoftLimit, VelmoraVideo::CpuTimeLimit)
        && VelmoraVideo::confineServedProcess(&sandboxError);
    VelmoraHelper::Request request;
    while (VelmoraHelper::nextRequest(&request)) {
        if (!confined) {
            fail(sandboxFailure(sandboxError));
            continue;
        }
        QJsonObject properties;
        QString error;
        limits.arm();
        const bool read = VelmoraVideo::extractVideoMetadata(request.fd, request.path, &properties, &error);
        answering = 1;
        limits.disarm();
        answerWith(read, properties, error);
        answering = 0;
    }
    return 0;
}

int answerOnce()
{
    VelmoraHelper::closeDescriptorsFrom(3);
    const QJsonDocument request = QJsonDocument::fromJson(VelmoraHelper::readRequest());
    const QString path = request.object().value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        return fail(QStringLiteral("the request names no file"));
    }
    VelmoraVideo::prepareReader();
    std::string sandboxError;
    if (!VelmoraVideo::confineProcess(&sandboxError)) {
        return fail(sandboxFailure(sandboxError));
    }
    QJsonObject properties;
    QString error;
    const bool read = VelmoraVideo::extractVideoMetadata(path, &properties, &error);
    return answerWith(read, properties, error);
}
}

int main()
{
    return VelmoraHelper::servedWithDescriptors() ? serve() : answerOnce();
}
