#include "helperprogram_p.h"

#include <QJsonDocument>

#include <cstdio>

namespace VelmoraHelper
{
namespace
{
int answer(const QJsonObject &reply)
{
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// An error answer, with what was read before the fault when @p properties holds anything.
int fail(const HelperProgram &program, const QString &message, const QJsonObject &properties = QJsonObject())
{
    std::fprintf(stderr, "%s: %s\n", program.name, message.toLocal8Bit().constData());
    QJsonObject reply{{QStringLiteral("status"), QStringLiteral("Error")}, {QStringLiteral("error"), message}};
    if (!properties.isEmpty()) {
        reply.insert(QStringLiteral("properties"), properties);
    }
    answer(reply);
    return 1;
}

int readAndAnswer(const HelperProgram &program, const Request &request)
{
    QJsonObject properties;
    QString error;
    if (!program.read(request, &properties, &error)) {
        return fail(program, error, properties);
    }
    return answer(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("properties"), properties}});
}

void prepare(const HelperProgram &program)
{
    if (program.prepare) {
        program.prepare();
    }
}

int serve(const HelperProgram &program)
{
    if (!prepareServing()) {
        return 1;
    }
    prepare(program);
    const SandboxOptions &options = program.sandbox;
    RequestCpuLimits limits;
    std::string sandboxError = "cannot create the CPU timers";
    const bool confined =
        limits.create(options.cpuTimeSoftLimit < options.cpuTimeLimit ? double(options.cpuTimeSoftLimit) : 0.0,
                      double(options.cpuTimeLimit))
        && confineProcess(servedOptions(options), &sandboxError);
    Request request;
    while (nextRequest(&request)) {
        if (!confined) {
            fail(program, sandboxFailure(sandboxError));
            continue;
        }
        limits.arm();
        readAndAnswer(program, request);
        limits.disarm();
    }
    return 0;
}

int answerOnce(const HelperProgram &program)
{
    closeDescriptorsFrom(3);
    Request request;
    parseRequest(readRequest(), &request);
    if (request.path.isEmpty()) {
        return fail(program, QStringLiteral("the request names no file"));
    }
    prepare(program);
    std::string sandboxError;
    if (!confineProcess(program.sandbox, &sandboxError)) {
        return fail(program, sandboxFailure(sandboxError));
    }
    return readAndAnswer(program, request);
}
}

SandboxOptions servedOptions(SandboxOptions options)
{
    options.cpuTimeLimit = 0;
    options.cpuTimeSoftLimit = 0;
    options.handedFilesOnly = true;
    return options;
}

QString sandboxFailure(const std::string &error)
{
    return QStringLiteral("cannot set up the sandbox, not reading the file: %1").arg(QString::fromStdString(error));
}

int runHelper(const HelperProgram &program)
{
    return servedWithDescriptors() ? serve(program) : answerOnce(program);
}
}
