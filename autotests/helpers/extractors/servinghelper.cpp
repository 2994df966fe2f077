// A long-lived helper program for external extractor tests: it serves one request
// per line until its input ends or it has been idle for IDLE_MILLISECONDS. What it
// does with a request is picked by the requested file's name, so that one helper
// can answer well, then misbehave, within one run:
//   "...hang"       prints half an answer and never finishes it
//   "...crash"      writes to standard error and aborts
//   "...exit"       exits without answering
//   "...garbage"    answers with a line that is not JSON
//   "...array"      answers with a JSON array
//   "...twolines"   answers twice at once
//   "...lateline"   answers, then writes another line a little later and, once it
//                   is written, a file named after the request's with ".written" added
//   "...huge"       answers with a line longer than any answer may be
//   "...slow"       writes a file named after the request's with ".started" added,
//                   then answers half a second later
// Anything else gets a good answer: the request, the helper's pid, how many
// requests it served, its open descriptors and, when a descriptor was handed over
// on descriptor 3, the first line read from it.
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
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
void print(const QByteArray &bytes)
{
    size_t done = 0;
    while (done < size_t(bytes.size())) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.constData() + done, size_t(bytes.size()) - done);
        if (written <= 0) {
            std::exit(1);
        }
        done += size_t(written);
    }
}

// One line of standard input without its newline; false at its end or when idle.
bool readLine(QByteArray *line)
{
    static QByteArray pending;
    for (;;) {
        const int newline = pending.indexOf('\n');
        if (newline >= 0) {
            *line = pending.left(newline);
            pending.remove(0, newline + 1);
            return true;
        }
        pollfd in{STDIN_FILENO, POLLIN, 0};
        if (::poll(&in, 1, IDLE_MILLISECONDS) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            return false;
        }
        pending.append(buffer, int(got));
    }
}

int receiveDescriptor()
{
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    if (::recvmsg(3, &message, 0) != 1) {
        return -1;
    }
    const cmsghdr *header = CMSG_FIRSTHDR(&message);
    if (!header || header->cmsg_type != SCM_RIGHTS) {
        return -1;
    }
    int fd = -1;
    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
    return fd;
}

QJsonArray openDescriptors()
{
    QJsonArray fds;
    const QStringList entries =
        QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
    for (const QString &entry : entries) {
        fds.append(entry.toInt());
    }
    return fds;
}

QByteArray goodAnswer(const QJsonObject &request, int served, int file)
{
    QJsonObject properties{
        {QStringLiteral("title"), request.value(QLatin1String("path"))},
        {QStringLiteral("comment"), request.value(QLatin1String("mimetype"))},
        {QStringLiteral("keywords"), request.value(QLatin1String("flags"))},
        {QStringLiteral("trackNumber"), served},
        {QStringLiteral("channels"), qint64(::getpid())},
        {QStringLiteral("lyrics"), QString::fromUtf8(QJsonDocument(openDescriptors()).toJson(QJsonDocument::Compact))},
    };
    if (file >= 0) {
        char buffer[256] = {};
        const ssize_t got = ::read(file, buffer, sizeof buffer - 1);
        properties.insert(QStringLiteral("description"),
                          QString::fromUtf8(buffer, got > 0 ? int(got) : 0).section(QLatin1Char('\n'), 0, 0));
    }
    const QJsonObject answer{{QStringLiteral("status"), QStringLiteral("OK")},
                             {QStringLiteral("properties"), properties}};
    return QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
}

void misbehave(const QString &path, const QByteArray &answer)
{
    if (path.endsWith(QLatin1String("hang"))) {
        print("{\"status\": \"OK\", \"properties\": {\"title\": \"unfinished\"");
        for (;;) {
            pause();
        }
    } else if (path.endsWith(QLatin1String("crash"))) {
        std::fputs("helper went down\n", stderr);
        std::fflush(stderr);
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        abort();
    } else if (path.endsWith(QLatin1String("exit"))) {
        std::exit(0);
    } else if (path.endsWith(QLatin1String("garbage"))) {
        print("this is not JSON\n");
    } else if (path.endsWith(QLatin1String("array"))) {
        print("[\"an array is no answer\"]\n");
    } else if (path.endsWith(QLatin1String("twolines"))) {
        print(answer + answer);
    } else if (path.endsWith(QLatin1String("lateline"))) {
        print(answer);
        ::usleep(200 * 1000);
        print("{\"status\": \"OK\", \"properties\": {\"title\": \"stale\"}}\n");
        QFile marker(path + QStringLiteral(".written"));
        marker.open(QIODevice::WriteOnly);
    } else if (path.endsWith(QLatin1String("slow"))) {
        QFile marker(path + QStringLiteral(".started"));
        marker.open(QIODevice::WriteOnly);
        marker.close();
        ::usleep(500 * 1000);
        print(answer);
    } else if (path.endsWith(QLatin1String("huge"))) {
        print("{\"status\": \"OK\", \"properties\": {\"title\": \"" + QByteArray(65 * 1024 * 1024, 'x') + "\"}}\n");
    } else {
        print(answer);
    }
}
}

int main()
{
    QByteArray line;
    int served = 0;
    while (readLine(&line)) {
        const QJsonObject request = QJsonDocument::fromJson(line).object();
        const int file = ::fcntl(3, F_GETFD) >= 0 ? receiveDescriptor() : -1;
        misbehave(request.value(QLatin1String("path")).toString(), goodAnswer(request, ++served, file));
        if (file >= 0) {
            ::close(file);
        }
    }
    return 0;
}
