// A helper program for external writers. HELPER_MODE picks how it misbehaves;
// every mode that answers first stores the request it received in
// "<file>.<name>.request" and appends its name to "<file>.log".
#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
// Kept as a QByteArray so that the comparisons in main() look at the text; with two char pointers,
// == would compare addresses.
const QByteArray mode = HELPER_MODE;

void writeFile(const QString &name, const QByteArray &bytes, QIODevice::OpenMode openMode)
{
    QFile file(name);
    if (file.open(openMode)) {
        file.write(bytes);
    }
}

// Flushes at once, since stdio buffers output to a pipe and neither abort() nor a long sleep would
// send it on.
void say(FILE *stream, const char *text)
{
    std::fputs(text, stream);
    std::fflush(stream);
}
}

int main()
{
    QFile input;
    input.open(stdin, QIODevice::ReadOnly);
    // Returns only at the end of input, so the caller has to close its end before anything below
    // happens.
    const QByteArray request = input.readAll();
    const QString path = QJsonDocument::fromJson(request).object().value(QLatin1String("path")).toString();

    // Handled ahead of the recording below, so this mode leaves a pid file but neither a request
    // file nor a log entry.
    if (mode == "hang") {
        writeFile(path + QStringLiteral(".pid"), QByteArray::number(qint64(getpid())), QIODevice::WriteOnly);
        say(stdout, "{\"status\": \"O");
        QThread::sleep(600);
        return 0;
    }
    // Both files are written before any answer, so they are in place once a caller has read it.
    writeFile(path + QStringLiteral("." HELPER_NAME ".request"), request, QIODevice::WriteOnly);
    writeFile(path + QStringLiteral(".log"), HELPER_NAME "\n", QIODevice::Append);

    if (mode == "record") {
        say(stderr, "noise that no one reads");
        say(stdout, "{\"status\": \"OK\"}");
    } else if (mode == "exit3") {
        say(stdout, "{\"status\": \"OK\"}");
        return 3;
    } else if (mode == "fail") {
        say(stderr, "cannot write: disk is full");
        say(stdout, "{\"status\": \"Failed\", \"error\": \"disk is full\"}");
    } else if (mode == "full") {
        say(stdout, "{\"status\": \"Failed\", \"error\": \"no room\", \"reason\": \"no-space\"}");
    } else if (mode == "nostatus") {
        say(stderr, "said nothing about the status");
        say(stdout, "{\"properties\": {}}");
    } else if (mode == "garbage") {
        say(stderr, "garbage follows");
        say(stdout, "this is not JSON {");
    } else if (mode == "crash") {
        say(stdout, "{\"status\": \"OK\"}");
        say(stderr, "about to crash");
        // A core limit of zero keeps the deliberate abort() from leaving a core dump behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
    return 0;
}
