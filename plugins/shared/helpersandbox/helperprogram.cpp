#include "helperprogram_p.h"

#include "helperrequest_p.h"
#include "helpersandbox_p.h"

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

int fail(const HelperProgram &program, const QString &message)
{
    std::fprintf(stderr, "%s: %s\n", program.name, message.toLocal8Bit().constData());
    answer(QJsonObject{{QStringLiteral("status"), QStringLiteral("Error")}, {QStringLiteral("error"), message}});
    return 1;
}

int answerWith(const HelperProgram &program, bool read, const QJsonObject &properties, const QString &error)
{
    if (!read) {
        return fail(program, error);
    }
    return answer(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("properties"), properties}});
}

QString sandboxFailure(const std::string &error)
{
    return QStringLiteral("cannot set up the sandbox, not reading the file: %1").arg(QString::fromStdString(error));
}

void setUp(const HelperProgram &program)
{
    if (program.setUp) {
        program.setUp();
    }
}

int serve(const HelperProgram &program)
{
    if (!prepareServing()) {
        return 1;
    }
    setUp(program);
    RequestCpuLimits limits;
    std::string sandboxError = "cannot create the CPU timers";
    const bool confined =
        limits.create(0, double(program.cpuTimeLimit)) && confineServed(program.addressSpaceLimit, &sandboxError);
    Request request;
    while (nextRequest(&request)) {
        // Unconfined, a request is refused, not read; the library then reports it.
        if (!confined) {
            fail(program, sandboxFailure(sandboxError));
            continue;
        }
        FileToRead file;
        file.fd = request.fd;
        file.path = request.path;
        file.mimetype = request.mimetype;
        file.plainText = request.wants("plainText");
        QJsonObject properties;
        QString error;
        limits.arm();
        const bool read = program.read(file, &properties, &error);
        limits.disarm();
        answerWith(program, read, properties, error);
    }
    return 0;
}

int answerOnce(const HelperProgram &program)
{
    closeDescriptorsFrom(3);
    const QJsonObject request = QJsonDocument::fromJson(readRequest()).object();
    FileToRead file;
    file.path = request.value(QStringLiteral("path")).toString();
    file.mimetype = request.value(QStringLiteral("mimetype")).toString();
    if (file.path.isEmpty()) {
        return fail(program, QStringLiteral("the request names no file"));
    }
    setUp(program);
    std::string sandboxError;
    if (!confineOneShot(program.addressSpaceLimit, program.cpuTimeLimit, &sandboxError)) {
        return fail(program, sandboxFailure(sandboxError));
    }
    QJsonObject properties;
    QString error;
    const bool read = program.read(file, &properties, &error);
    return answerWith(program, read, properties, error);
}
}

bool confineOneShot(unsigned long long addressSpaceLimit, unsigned long long cpuTimeLimit, std::string *error)
{
    SandboxOptions options;
    options.addressSpaceLimit = addressSpaceLimit;
    options.cpuTimeLimit = cpuTimeLimit;
    return confineProcess(options, error);
}

bool confineServed(unsigned long long addressSpaceLimit, std::string *error)
{
    SandboxOptions options;
    options.addressSpaceLimit = addressSpaceLimit;
    options.cpuTimeLimit = 0;
    options.handedFilesOnly = true;
    return confineProcess(options, error);
}

int runHelperProgram(const HelperProgram &program)
{
    return servedWithDescriptors() ? serve(program) : answerOnce(program);
}
}
