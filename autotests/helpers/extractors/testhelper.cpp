// A helper program for external extractor tests. HELPER_MODE, fixed at build
// time, picks how it (mis)behaves; every mode reads the whole request first
// ("silent" then prints nothing).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
QByteArray readRequest()
{
    QFile in;
    in.open(stdin, QIODevice::ReadOnly);
    return in.readAll();
}

// Echoes the request back under property names, plus keys the extractor must treat specially.
QJsonObject goodAnswer(const QByteArray &requestText, int argc)
{
    const QJsonObject request = QJsonDocument::fromJson(requestText).object();
    const QJsonObject properties{
        {QStringLiteral("title"), request.value(QLatin1String("path"))},
        {QStringLiteral("comment"), request.value(QLatin1String("mimetype"))},
        {QStringLiteral("lyrics"), QString::fromUtf8(requestText)},
        {QStringLiteral("channels"), argc - 1},
        {QStringLiteral("albumartist"), QStringLiteral("wrong case")},
        {QStringLiteral("albumArtist"), QStringLiteral("exact case")},
        {QStringLiteral("trackNumber"), 3},
        {QStringLiteral("keywords"), QJsonArray{QStringLiteral("a"), 2}},
        {QStringLiteral("typeInfo"), QStringLiteral("audio")},
        {QStringLiteral("text"), QStringLiteral("helper text")},
        {QStringLiteral("noSuchProperty"), QStringLiteral("ignored")},
    };
    return {{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("properties"), properties}};
}

void print(const QByteArray &bytes)
{
    fwrite(bytes.constData(), 1, bytes.size(), stdout);
    fflush(stdout);
}

void printAnswer(const QJsonObject &answer)
{
    print(QJsonDocument(answer).toJson(QJsonDocument::Compact));
}

// Prints an unfinished answer, leaves its pid next to the input file and never ends.
[[noreturn]] void hang(const QByteArray &requestText)
{
    print("{\"status\": \"OK\", \"properties\": {\"title\": \"unfinished\"");
    const QString path = QJsonDocument::fromJson(requestText).object().value(QLatin1String("path")).toString();
    QFile pidFile(path + QStringLiteral(".pid"));
    if (pidFile.open(QIODevice::WriteOnly)) {
        pidFile.write(QByteArray::number(qint64(getpid())));
    }
    pidFile.close();
    for (;;) {
        pause();
    }
}

// As a helper of a third party might: leaves a report of its pid and its open
// descriptors next to the input file and never answers nor ends.
[[noreturn]] void linger(const QByteArray &requestText)
{
    QJsonArray descriptors;
    const QStringList entries =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString &entry : entries) {
        descriptors.append(entry.toInt());
    }
    const QJsonObject report{{QStringLiteral("pid"), qint64(getpid())}, {QStringLiteral("descriptors"), descriptors}};
    const QString path = QJsonDocument::fromJson(requestText).object().value(QLatin1String("path")).toString();
    // Renamed into place, so that whoever waits for it never reads half of it.
    QFile partial(path + QStringLiteral(".partial"));
    if (partial.open(QIODevice::WriteOnly)) {
        partial.write(QJsonDocument(report).toJson());
        partial.close();
        partial.rename(path + QStringLiteral(".report"));
    }
    for (;;) {
        pause();
    }
}
}

int main(int argc, char **)
{
    const QByteArray request = readRequest();
    const char *mode = HELPER_MODE;
    if (!strcmp(mode, "ok")) {
        printAnswer(goodAnswer(request, argc));
    } else if (!strcmp(mode, "exit3")) {
        printAnswer(goodAnswer(request, argc));
        return 3;
    } else if (!strcmp(mode, "status")) {
        printAnswer({{QStringLiteral("status"), QStringLiteral("Failed")},
                     {QStringLiteral("error"), QStringLiteral("could not \"read\" it")},
                     {QStringLiteral("properties"), QJsonObject{{QStringLiteral("title"), QStringLiteral("partial")}}}});
    } else if (!strcmp(mode, "crash")) {
        printAnswer(goodAnswer(request, argc));
        fputs("helper went down\n", stderr);
        fflush(stderr);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        abort();
    } else if (!strcmp(mode, "garbage")) {
        print("this is not JSON\n");
    } else if (!strcmp(mode, "twoobjects")) {
        printAnswer(goodAnswer(request, argc));
        printAnswer(goodAnswer(request, argc));
    } else if (!strcmp(mode, "hang")) {
        hang(request);
    } else if (!strcmp(mode, "lingering")) {
        linger(request);
    } else if (!strcmp(mode, "huge")) {
        // A valid answer, but with a title of 65 MiB: longer than any answer is read.
        print("{\"status\": \"OK\", \"properties\": {\"title\": \"");
        const std::string mebibyte(1 << 20, 'x');
        for (int i = 0; i < 65; ++i) {
            fwrite(mebibyte.data(), 1, mebibyte.size(), stdout);
        }
        print("\"}}\n");
    }
    return 0;
}
