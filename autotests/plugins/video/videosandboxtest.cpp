// The confinement of the video extractor helper, tested from the helper's own
// sandbox settings: each case runs in a forked child that confines itself and then
// tries one thing, so the test process itself stays unconfined.

#include "helpersandbox/sandboxattempts.h"
#include "sandbox_p.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <poll.h>
#include <sys/mman.h>
#include <sys/resource.h>

namespace
{
using namespace SandboxTest;

bool confineVideo()
{
    return VelmoraVideo::confineProcess(nullptr);
}

int runConfined(const QByteArray &dir, Attempt attempt)
{
    return SandboxTest::runConfined(dir, confineVideo, attempt);
}

int allocateBeyondLimit(const QByteArray &, int)
{
    const size_t size = size_t(VelmoraVideo::AddressSpaceLimit) + 1;
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? errno : (::munmap(memory, size), 0);
}

int allocateWithinLimit(const QByteArray &, int)
{
    const size_t size = 16 * 1024 * 1024;
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? errno : (::munmap(memory, size), 0);
}
}

namespace
{
// The long-lived helper's confinement, with one file handed over before it.
QByteArray handedPath;
int handedFd = -1;

bool confineServed()
{
    handedFd = ::open(handedPath.constData(), O_RDONLY);
    return handedFd >= 0 && VelmoraVideo::confineServedProcess(nullptr);
}

int readHandedFile(const QByteArray &, int)
{
    char buffer[64];
    return ::read(handedFd, buffer, sizeof buffer) == ssize_t(sizeof ExistingContent - 1) ? 0 : EIO;
}

int waitForInput(const QByteArray &, int)
{
    pollfd in {STDIN_FILENO, POLLIN, 0};
    return result(::poll(&in, 1, 0) >= 0);
}

int receiveOnAnotherDescriptor(const QByteArray &, int writableFd)
{
    char byte = 0;
    iovec data {&byte, 1};
    msghdr message {};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    return result(::recvmsg(writableFd, &message, MSG_DONTWAIT) >= 0);
}
}

Q_DECLARE_METATYPE(Attempt)

class VideoSandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testConfinement_data();
    void testConfinement();
    void testLimits();
    void testLowerLimitKept();
    void testServedConfinement_data();
    void testServedConfinement();
};

// A long-lived helper reads only what it was handed: it opens nothing at all.
void VideoSandboxTest::testServedConfinement_data()
{
    QTest::addColumn<Attempt>("attempt");
    QTest::addColumn<int>("expectedExit");

    auto row = [](const char *name, Attempt attempt, int expected) {
        QTest::newRow(name) << attempt << expected;
    };
    row("reading a handed file works", readHandedFile, 0);
    row("waiting for the next request works", waitForInput, 0);
    row("writing to standard output and standard error works", writeStandardOutput, 0);
    row("opening another file read-only is refused", readExisting, EPERM);
    row("creating a file is refused", createFile, EPERM);
    row("writing to a descriptor opened before confinement is refused", writeInheritedDescriptor, EPERM);
    row("receiving on a descriptor but the channel is refused", receiveOnAnotherDescriptor, EPERM);
    row("opening a socket is refused", openInternetSocket, EPERM);
    row("executing a program is refused", executeProgram, EPERM);
}

void VideoSandboxTest::testServedConfinement()
{
    QFETCH(Attempt, attempt);
    QFETCH(int, expectedExit);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile existing(dir.filePath(QStringLiteral("existing")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(ExistingContent);
    existing.close();
    handedPath = QFile::encodeName(existing.fileName());

    const int exitCode = SandboxTest::runConfined(QFile::encodeName(dir.path()), confineServed, attempt);
    QVERIFY2(exitCode != ConfinementFailed, "the sandbox could not be set up");
    QCOMPARE(exitCode, expectedExit);
    QCOMPARE(fileContent(existing.fileName()), QByteArray(ExistingContent));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("created"))));
}

void VideoSandboxTest::testConfinement_data()
{
    QTest::addColumn<Attempt>("attempt");
    QTest::addColumn<int>("expectedExit");

    auto row = [](const char *name, Attempt attempt, int expected) {
        QTest::newRow(name) << attempt << expected;
    };
    row("reading a file opened read-only works", readExisting, 0);
    row("writing to standard output and standard error works", writeStandardOutput, 0);
    row("allocating a little memory works", allocateWithinLimit, 0);
    row("creating a file is refused", createFile, EPERM);
    row("creating a file opened read-only is refused", createFileReadOnly, EPERM);
    row("creating a file through the old open call is refused", createFileOldCall, EPERM);
    row("opening a file write-only is refused", openExistingWriteOnly, EPERM);
    row("opening a file for reading and writing is refused", openExistingReadWrite, EPERM);
    row("truncating a file on opening is refused", truncateOnOpen, EPERM);
    row("opening a file for appending is refused", appendOnOpen, EPERM);
    row("writing to a descriptor opened before confinement is refused", writeInheritedDescriptor, EPERM);
    row("truncating a file by its path is refused", truncateByPath, EPERM);
    row("removing a file is refused", removeFile, EPERM);
    row("renaming a file is refused", renameFile, EPERM);
    row("making a directory is refused", makeDirectory, EPERM);
    row("opening an internet stream socket is refused", openInternetSocket, EPERM);
    row("opening a datagram socket is refused", openDatagramSocket, EPERM);
    row("opening a local socket is refused", openLocalSocket, EPERM);
    row("creating a socket pair is refused", openSocketPair, EPERM);
    row("starting a process is refused", startProcess, EPERM);
    row("executing a program is refused", executeProgram, EPERM);
    row("allocating beyond the address-space limit fails", allocateBeyondLimit, VelmoraVideo::AddressSpaceLimited ? ENOMEM : 0);
}

void VideoSandboxTest::testConfinement()
{
    QFETCH(Attempt, attempt);
    QFETCH(int, expectedExit);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile existing(dir.filePath(QStringLiteral("existing")));
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(ExistingContent);
    existing.close();

    const int exitCode = runConfined(QFile::encodeName(dir.path()), attempt);
    QVERIFY2(exitCode != ConfinementFailed, "the sandbox could not be set up");
    QCOMPARE(exitCode, expectedExit);

    // Refused attempts leave the file system as it was.
    QCOMPARE(fileContent(dir.filePath(QStringLiteral("existing"))), QByteArray(ExistingContent));
    QCOMPARE(fileContent(dir.filePath(QStringLiteral("inherited"))), QByteArray());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("created"))));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("renamed"))));
}

namespace
{
// getrlimit() is not allowed under the filter, but /proc can still be read.
bool limitIs(const QByteArray &limits, const QByteArray &name, unsigned long long expected)
{
    for (const QByteArray &line : limits.split('\n')) {
        if (line.startsWith(name)) {
            const QList<QByteArray> fields = line.mid(name.size()).simplified().split(' ');
            return fields.size() >= 2 && fields.at(0).toULongLong() == expected
                && fields.at(1).toULongLong() == expected;
        }
    }
    return false;
}

int checkLimits(unsigned long long cpuSeconds)
{
    const int fd = ::open("/proc/self/limits", O_RDONLY);
    if (fd < 0) {
        return errno;
    }
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const QByteArray limits(buffer, count > 0 ? int(count) : 0);
    const bool ok = (!VelmoraVideo::AddressSpaceLimited || limitIs(limits, "Max address space", VelmoraVideo::AddressSpaceLimit))
        && limitIs(limits, "Max cpu time", cpuSeconds);
    return ok ? 0 : EINVAL;
}

int checkLimits(const QByteArray &, int)
{
    return checkLimits(VelmoraVideo::CpuTimeLimit);
}

int checkLowerCpuLimit(const QByteArray &, int)
{
    return checkLimits(3);
}
}

void VideoSandboxTest::testLimits()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QCOMPARE(runConfined(QFile::encodeName(dir.path()), checkLimits), 0);
}

void VideoSandboxTest::testLowerLimitKept()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A child whose parent already allowed less CPU time keeps that limit.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit three {3, 3};
        ::setrlimit(RLIMIT_CPU, &three);
        ::_exit(runConfined(QFile::encodeName(dir.path()), checkLowerCpuLimit));
    }
    int status = 0;
    QCOMPARE(::waitpid(pid, &status, 0), pid);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

QTEST_GUILESS_MAIN(VideoSandboxTest)

#include "videosandboxtest.moc"
