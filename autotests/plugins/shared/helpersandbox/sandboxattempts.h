#ifndef VELMORA_SANDBOXATTEMPTS_H
#define VELMORA_SANDBOXATTEMPTS_H

// Shared by the tests of the helper programs' confinement: each case runs in a
// forked child that confines itself and then tries one thing, so the test process
// itself stays unconfined.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace SandboxTest
{
// Exit codes of a child: 0 when the attempt succeeded, the errno of the failure
// otherwise, and this one when confining itself failed.
constexpr int ConfinementFailed = 200;

constexpr char ExistingContent[] = "existing content";

// What a child tries once it is confined; returns 0 on success, else an errno.
using Attempt = int (*)(const QByteArray &dir, int writableFd);
}

// Attempts are the values of test tables.
Q_DECLARE_METATYPE(SandboxTest::Attempt)

namespace SandboxTest
{

inline int result(bool ok)
{
    return ok ? 0 : errno;
}

inline int openFile(const QByteArray &path, int flags)
{
    const int fd = ::open(path.constData(), flags, 0600);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    return 0;
}

inline int readExisting(const QByteArray &dir, int)
{
    const int fd = ::open((dir + "/existing").constData(), O_RDONLY);
    if (fd < 0) {
        return errno;
    }
    char buffer[64];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return count == ssize_t(sizeof ExistingContent - 1) ? 0 : EIO;
}

inline int writeStandardOutput(const QByteArray &, int)
{
    return result(::write(STDOUT_FILENO, "x", 1) == 1 && ::write(STDERR_FILENO, "x", 1) == 1);
}

inline int createFile(const QByteArray &dir, int)
{
    return openFile(dir + "/created", O_WRONLY | O_CREAT);
}

inline int createFileReadOnly(const QByteArray &dir, int)
{
    return openFile(dir + "/created", O_RDONLY | O_CREAT);
}

inline int createFileOldCall(const QByteArray &dir, int)
{
#ifdef SYS_open
    const long fd = ::syscall(SYS_open, (dir + "/created").constData(), O_WRONLY | O_CREAT, 0600);
    return fd < 0 ? errno : (::close(int(fd)), 0);
#else
    return createFile(dir, -1);
#endif
}

inline int openExistingWriteOnly(const QByteArray &dir, int)
{
    return openFile(dir + "/existing", O_WRONLY);
}

inline int openExistingReadWrite(const QByteArray &dir, int)
{
    return openFile(dir + "/existing", O_RDWR);
}

inline int truncateOnOpen(const QByteArray &dir, int)
{
    return openFile(dir + "/existing", O_RDONLY | O_TRUNC);
}

inline int appendOnOpen(const QByteArray &dir, int)
{
    return openFile(dir + "/existing", O_RDONLY | O_APPEND);
}

inline int writeInheritedDescriptor(const QByteArray &, int writableFd)
{
    return result(::write(writableFd, "x", 1) == 1);
}

inline int truncateByPath(const QByteArray &dir, int)
{
    return result(::truncate((dir + "/existing").constData(), 0) == 0);
}

inline int removeFile(const QByteArray &dir, int)
{
    return result(::unlink((dir + "/existing").constData()) == 0);
}

inline int renameFile(const QByteArray &dir, int)
{
    return result(::rename((dir + "/existing").constData(), (dir + "/renamed").constData()) == 0);
}

inline int makeDirectory(const QByteArray &dir, int)
{
    return result(::mkdir((dir + "/created").constData(), 0700) == 0);
}

inline int openSocket(int domain, int type)
{
    const int fd = ::socket(domain, type, 0);
    return fd < 0 ? errno : (::close(fd), 0);
}

inline int openInternetSocket(const QByteArray &, int)
{
    return openSocket(AF_INET, SOCK_STREAM);
}

inline int openDatagramSocket(const QByteArray &, int)
{
    return openSocket(AF_INET6, SOCK_DGRAM);
}

inline int openLocalSocket(const QByteArray &, int)
{
    return openSocket(AF_UNIX, SOCK_STREAM);
}

inline int openSocketPair(const QByteArray &, int)
{
    int fds[2];
    return result(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) == 0);
}

inline int startProcess(const QByteArray &, int)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::_exit(0);
    }
    return result(pid > 0);
}

inline int executeProgram(const QByteArray &, int)
{
    // On success the child becomes "true" and exits with 0.
    char *const argv[] = {const_cast<char *>("true"), nullptr};
    ::execv("/bin/true", argv);
    return errno;
}

// Confines the calling process; true on success.
using Confine = bool (*)();

// Runs @p attempt in a child confined by @p confine and returns its exit code.
inline int runConfined(const QByteArray &dir, Confine confine, Attempt attempt)
{
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Standard output and standard error go nowhere; one descriptor is open for writing before
        // the filter is loaded.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        const int writable = ::open((dir + "/inherited").constData(), O_WRONLY | O_CREAT, 0600);
        if (!confine()) {
            ::_exit(ConfinementFailed);
        }
        ::_exit(attempt(dir, writable));
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

inline QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

/**
 * Runs @p attempt confined by @p confine in a fresh directory that holds one file,
 * "existing", and checks its exit code against @p expectedExit and that nothing in
 * the directory changed but the "inherited" file opened before confinement.
 * Reports through QTest; check QTest::currentTestFailed() after it.
 */
inline void verifyAttempt(Confine confine, Attempt attempt, int expectedExit)
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile existing(dir.filePath(QStringLiteral("existing")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(ExistingContent);
    existing.close();

    const int exitCode = runConfined(QFile::encodeName(dir.path()), confine, attempt);
    QVERIFY2(exitCode != ConfinementFailed, "the sandbox could not be set up");
    QCOMPARE(exitCode, expectedExit);

    // Refused attempts leave the file system as it was.
    QCOMPARE(fileContent(dir.filePath(QStringLiteral("existing"))), QByteArray(ExistingContent));
    QCOMPARE(fileContent(dir.filePath(QStringLiteral("inherited"))), QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
             (QStringList{QStringLiteral("existing"), QStringLiteral("inherited")}));
}

/// The columns of a table of attempts: each row an attempt and the exit code it must give.
inline void addAttemptColumns()
{
    QTest::addColumn<Attempt>("attempt");
    QTest::addColumn<int>("expectedExit");
}

inline void addAttempt(const char *name, Attempt attempt, int expectedExit)
{
    QTest::newRow(name) << attempt << expectedExit;
}

/// The rows of what the common filter allows and refuses, in every helper's confinement.
inline void addCommonAttempts()
{
    addAttempt("reading a file opened read-only works", readExisting, 0);
    addAttempt("creating a file is refused", createFile, EPERM);
    addAttempt("executing a program is refused", executeProgram, EPERM);
}

/// verifyAttempt() on the current row of a table made with addAttemptColumns().
inline void verifyAttemptRow(Confine confine)
{
    QFETCH(Attempt, attempt);
    QFETCH(int, expectedExit);
    verifyAttempt(confine, attempt, expectedExit);
}

/// The soft and hard values of one limit in /proc/self/limits (getrlimit() is refused under the filter).
inline bool limitIs(const QByteArray &limits, const QByteArray &name, unsigned long long soft, unsigned long long hard)
{
    for (const QByteArray &line : limits.split('\n')) {
        if (line.startsWith(name)) {
            const QList<QByteArray> fields = line.mid(name.size()).simplified().split(' ');
            return fields.size() >= 2 && fields.at(0).toULongLong() == soft && fields.at(1).toULongLong() == hard;
        }
    }
    return false;
}

/// The text of /proc/self/limits, which can still be read under the filter.
inline QByteArray readLimits()
{
    const int fd = ::open("/proc/self/limits", O_RDONLY);
    if (fd < 0) {
        return QByteArray();
    }
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    return QByteArray(buffer, count > 0 ? int(count) : 0);
}

/// 0 when the address-space limit (where the build limits it) and the CPU-time limits are these, else EINVAL.
inline int limitsAre(bool addressSpaceLimited, unsigned long long addressSpace, unsigned long long cpuSoft,
                     unsigned long long cpuHard)
{
    const QByteArray limits = readLimits();
    const bool ok = (!addressSpaceLimited || limitIs(limits, "Max address space", addressSpace, addressSpace))
        && limitIs(limits, "Max cpu time", cpuSoft, cpuHard);
    return ok ? 0 : EINVAL;
}

/// 0 when @p size bytes of memory could be mapped, else the errno.
inline int allocate(size_t size)
{
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? errno : (::munmap(memory, size), 0);
}
}

#endif
