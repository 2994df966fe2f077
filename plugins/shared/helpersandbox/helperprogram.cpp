#include "helperprogram_p.h"

#include <QJsonDocument>

#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace VelmoraHelper
{
namespace
{
// Set while an answer is being printed: a CPU limit reached then is no reason to
// print another.
volatile sig_atomic_t answering = 0;
char cpuLimitNote[128];

// A request that reaches the soft CPU limit (a reader looping on a crafted file)
// gets a clean failure rather than a killed helper: the answer, written at once,
// then the helper exits (as a helper may after any answer) and the next file gets
// a fresh one.
void answerOnCpuLimit(int)
{
    static const char line[] =
        "{\"error\":\"reading the file took more CPU time than allowed\",\"status\":\"Error\"}\n";
    if (!answering) {
        (void)!::write(STDERR_FILENO, cpuLimitNote, std::strlen(cpuLimitNote));
        (void)!::write(STDOUT_FILENO, line, sizeof line - 1);
        ::_exit(0);
    }
}

// For a program with a soft CPU limit below its hard one; false when it cannot be set up.
bool answerAtSoftCpuLimit(const HelperProgram &program)
{
    const SandboxOptions &options = program.sandbox;
    if (options.cpuTimeSoftLimit == 0 || options.cpuTimeSoftLimit >= options.cpuTimeLimit) {
        return true;
    }
    std::snprintf(cpuLimitNote, sizeof cpuLimitNote, "%s: reading the file took more CPU time than allowed\n",
                  program.name);
    struct sigaction action {
    };
    action.sa_handler = answerOnCpuLimit;
    return ::sigaction(SIGXCPU, &action, nullptr) == 0;
}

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

// Reads, then stops the request's CPU timers (@p limits, long-lived) and answers.
int readAndAnswer(const HelperProgram &program, const Request &request, RequestCpuLimits *limits)
{
    QJsonObject properties;
    QString error;
    const bool read = program.read(request, &properties, &error);
    answering = 1;
    if (limits) {
        limits->disarm();
    }
    const int status = read ? answer(QJsonObject{{QStringLiteral("status"), QStringLiteral("OK")},
                                                 {QStringLiteral("properties"), properties}})
                            : fail(program, error, properties);
    answering = 0;
    return status;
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
    const bool confined = answerAtSoftCpuLimit(program)
        && limits.create(options.cpuTimeSoftLimit < options.cpuTimeLimit ? double(options.cpuTimeSoftLimit) : 0.0,
                         double(options.cpuTimeLimit))
        && confineProcess(servedOptions(options), &sandboxError);
    Request request;
    while (nextRequest(&request)) {
        if (!confined) {
            fail(program, sandboxFailure(sandboxError));
            continue;
        }
        limits.arm();
        readAndAnswer(program, request, &limits);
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
    std::string sandboxError = "cannot catch the CPU time limit";
    if (!answerAtSoftCpuLimit(program) || !confineProcess(program.sandbox, &sandboxError)) {
        return fail(program, sandboxFailure(sandboxError));
    }
    return readAndAnswer(program, request, nullptr);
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
