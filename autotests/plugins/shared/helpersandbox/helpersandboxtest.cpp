// The confinement that every helper program shares (VelmoraHelper::confineProcess):
// each case runs in a forked child that confines itself and then tries one thing,
// so the test process itself stays unconfined. The helpers' own tests check only
// what their settings add.

#include "sandboxattempts.h"

#include <helpersandbox_p.h>

#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>

namespace
{
using namespace SandboxTest;

constexpr unsigned long long AddressSpaceLimit = 1024ULL * 1024 * 1024;
constexpr unsigned long long CpuTimeSoftLimit = 7;
constexpr unsigned long long CpuTimeLimit = 8;

VelmoraHelper::SandboxOptions commonOptions()
{
    VelmoraHelper::SandboxOptions options;
    options.addressSpaceLimit = AddressSpaceLimit;
    options.cpuTimeLimit = CpuTimeLimit;
    options.cpuTimeSoftLimit = CpuTimeSoftLimit;
    return options;
}

bool confineCommon()
{
    return VelmoraHelper::confineProcess(commonOptions(), nullptr);
}

int allocateWithinLimit(const QByteArray &, int)
{
    return allocate(16 * 1024 * 1024);
}

int allocateBeyondLimit(const QByteArray &, int)
{
    return allocate(size_t(AddressSpaceLimit) + 1);
}

int checkLimits(const QByteArray &, int)
{
    return limitsAre(VelmoraHelper::AddressSpaceLimited, AddressSpaceLimit, CpuTimeSoftLimit, CpuTimeLimit);
}

int checkLowerCpuLimit(const QByteArray &, int)
{
    return limitIs(readLimits(), "Max cpu time", 3, 3) ? 0 : EINVAL;
}

// Listing directories is an addition (the PDF helper's); the common filter refuses it.
int listDirectory(const QByteArray &dir, int)
{
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) {
        return errno;
    }
    char buffer[4096];
    const long count = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer);
    const int error = count < 0 ? errno : 0;
    ::close(fd);
    return error;
}

// A long-lived helper gets its files as descriptors: one handed over before it
// confines itself stands for them. With a readable directory, where Landlock
// can tell it from the rest.
int handedFd = -1;
rlimit cpuBefore{};
const char ReadableDirectory[] = "/usr";

bool confineServed(const std::vector<const char *> &readable)
{
    handedFd = ::open("/proc/self/limits", O_RDONLY);
    ::getrlimit(RLIMIT_CPU, &cpuBefore);
    VelmoraHelper::SandboxOptions options = commonOptions();
    options.cpuTimeLimit = 0;
    options.handedFilesOnly = true;
    options.readableDirectories = readable;
    return handedFd >= 0 && VelmoraHelper::confineProcess(options, nullptr);
}

bool confineServedOnly()
{
    return confineServed({});
}

bool confineServedWithDirectory()
{
    return confineServed({ReadableDirectory});
}

int readHandedFile(const QByteArray &, int)
{
    char buffer[64];
    return result(::read(handedFd, buffer, sizeof buffer) > 0);
}

int waitForInput(const QByteArray &, int)
{
    pollfd in{STDIN_FILENO, POLLIN, 0};
    return result(::poll(&in, 1, 0) >= 0);
}

int receiveOnAnotherDescriptor(const QByteArray &, int writableFd)
{
    char byte = 0;
    iovec data{&byte, 1};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    return result(::recvmsg(writableFd, &message, MSG_DONTWAIT) >= 0);
}

int openReadableDirectory(const QByteArray &, int)
{
    return openFile(ReadableDirectory, O_RDONLY | O_DIRECTORY);
}

// A library that decodes on threads of its own (djvulibre) needs them allowed.
bool confineWithThreads()
{
    VelmoraHelper::SandboxOptions options = commonOptions();
    options.threads = true;
    return VelmoraHelper::confineProcess(options, nullptr);
}

void *threadBody(void *)
{
    return nullptr;
}

// Starts a thread and waits for its end; pthread_create's error when it cannot.
int startThread(const QByteArray &, int)
{
    pthread_t thread;
    const int error = ::pthread_create(&thread, nullptr, threadBody, nullptr);
    return error != 0 ? error : ::pthread_join(thread, nullptr);
}

QByteArray limitText(rlim_t value)
{
    return value == RLIM_INFINITY ? QByteArray("unlimited") : QByteArray::number(qulonglong(value));
}

// The process keeps the CPU-time limit it had: a long-lived helper limits each request
// instead. Its limits are the handed file: nothing can be opened any more.
int checkCpuLimitUnchanged(const QByteArray &, int)
{
    char buffer[4096];
    const ssize_t count = ::read(handedFd, buffer, sizeof buffer);
    const QByteArray limits(buffer, count > 0 ? int(count) : 0);
    for (const QByteArray &line : limits.split('\n')) {
        if (line.startsWith("Max cpu time")) {
            const QList<QByteArray> fields = line.mid(12).simplified().split(' ');
            return fields.size() >= 2 && fields.at(0) == limitText(cpuBefore.rlim_cur)
                    && fields.at(1) == limitText(cpuBefore.rlim_max)
                ? 0
                : EINVAL;
        }
    }
    return EINVAL;
}
}

class HelperSandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confinement_data()
    {
        addAttemptColumns();
        addCommonAttempts();
        addAttempt("writing to standard output and standard error works", writeStandardOutput, 0);
        addAttempt("allocating a little memory works", allocateWithinLimit, 0);
        addAttempt("the limits are set, the soft CPU-time one below the hard one", checkLimits, 0);
        addAttempt("creating a file opened read-only is refused", createFileReadOnly, EPERM);
        addAttempt("creating a file through the old open call is refused", createFileOldCall, EPERM);
        addAttempt("opening a file write-only is refused", openExistingWriteOnly, EPERM);
        addAttempt("opening a file for reading and writing is refused", openExistingReadWrite, EPERM);
        addAttempt("truncating a file on opening is refused", truncateOnOpen, EPERM);
        addAttempt("opening a file for appending is refused", appendOnOpen, EPERM);
        addAttempt("writing to a descriptor opened before confinement is refused", writeInheritedDescriptor, EPERM);
        addAttempt("truncating a file by its path is refused", truncateByPath, EPERM);
        addAttempt("removing a file is refused", removeFile, EPERM);
        addAttempt("renaming a file is refused", renameFile, EPERM);
        addAttempt("making a directory is refused", makeDirectory, EPERM);
        addAttempt("listing a directory is refused without the addition", listDirectory, EPERM);
        addAttempt("opening an internet stream socket is refused", openInternetSocket, EPERM);
        addAttempt("opening a datagram socket is refused", openDatagramSocket, EPERM);
        addAttempt("opening a local socket is refused", openLocalSocket, EPERM);
        addAttempt("creating a socket pair is refused", openSocketPair, EPERM);
        addAttempt("starting a process is refused", startProcess, EPERM);
        addAttempt("starting a thread is refused", startThread, EPERM);
        addAttempt("allocating beyond the address-space limit fails", allocateBeyondLimit,
            VelmoraHelper::AddressSpaceLimited ? ENOMEM : 0);
    }

    void confinement()
    {
        verifyAttemptRow(confineCommon);
    }

    // Long-lived, a helper reads only the files it was handed: it opens nothing.
    void servedConfinement_data()
    {
        addAttemptColumns();
        addAttempt("reading a handed file works", readHandedFile, 0);
        addAttempt("waiting for the next request works", waitForInput, 0);
        addAttempt("writing to standard output and standard error works", writeStandardOutput, 0);
        addAttempt("the process keeps its CPU-time limit", checkCpuLimitUnchanged, 0);
        addAttempt("opening a file read-only is refused", readExisting, EPERM);
        addAttempt("creating a file is refused", createFile, EPERM);
        addAttempt("writing to a descriptor opened before confinement is refused", writeInheritedDescriptor, EPERM);
        addAttempt("receiving on a descriptor but the channel is refused", receiveOnAnotherDescriptor, EPERM);
        addAttempt("opening a socket is refused", openInternetSocket, EPERM);
        addAttempt("executing a program is refused", executeProgram, EPERM);
    }

    void servedConfinement()
    {
        verifyAttemptRow(confineServedOnly);
    }

    // A readable directory opens only where Landlock keeps every other file closed.
    void servedConfinementWithReadableDirectory_data()
    {
        const bool landlock = VelmoraHelper::landlockAvailable();
        addAttemptColumns();
        addAttempt("opening beneath the directory works where the kernel has Landlock", openReadableDirectory,
                   landlock ? 0 : EPERM);
        addAttempt("opening another file is refused", readExisting, landlock ? EACCES : EPERM);
        addAttempt("creating a file is refused", createFile, EPERM);
    }

    void servedConfinementWithReadableDirectory()
    {
        verifyAttemptRow(confineServedWithDirectory);
    }

    // With threads allowed, a new process is still refused, however it is asked for.
    void threadsConfinement_data()
    {
        addAttemptColumns();
        addCommonAttempts();
        addAttempt("starting a thread works", startThread, 0);
        addAttempt("starting a process is refused", startProcess, EPERM);
        addAttempt("opening a socket is refused", openInternetSocket, EPERM);
    }

    void threadsConfinement()
    {
        verifyAttemptRow(confineWithThreads);
    }

    // A child whose parent already allowed less CPU time keeps that limit.
    void lowerLimitKept()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const rlimit three{3, 3};
            ::setrlimit(RLIMIT_CPU, &three);
            ::_exit(runConfined(QFile::encodeName(dir.path()), confineCommon, checkLowerCpuLimit));
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }

    // A helper's additions cannot open what the common filter keeps closed.
    void refusedAdditions_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("writing anywhere") << QByteArray("write");
        QTest::newRow("opening files for writing") << QByteArray("openat");
        QTest::newRow("sockets") << QByteArray("socket");
        QTest::newRow("program execution") << QByteArray("execve");
    }

    void refusedAdditions()
    {
        QFETCH(QByteArray, call);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            VelmoraHelper::SandboxOptions options;
            options.extraSystemCalls = {"getdents64", call.constData()};
            std::string error;
            const bool refused = !VelmoraHelper::confineProcess(options, &error) && error.find(call.constData()) != std::string::npos;
            // Refused before anything was changed: writing a file still works.
            QTemporaryDir dir;
            QFile file(dir.filePath(QStringLiteral("written")));
            ::_exit(refused && file.open(QIODevice::WriteOnly) && file.write("x") == 1 ? 0 : 1);
        }
        int status = 0;
        QCOMPARE(::waitpid(pid, &status, 0), pid);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
    }
};

QTEST_GUILESS_MAIN(HelperSandboxTest)

#include "helpersandboxtest.moc"
