// The confinement that every helper program shares (VelmoraHelper::confineProcess):
// each case runs in a forked child that confines itself and then tries one thing,
// so the test process itself stays unconfined. The helpers' own tests check only
// what their settings add.

#include "sandboxattempts.h"

#include <helpersandbox_p.h>

#include <cerrno>
#include <sys/resource.h>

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
}

class HelperSandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void confinement_data()
    {
        addAttemptColumns();
        addAttempt("reading a file opened read-only works", readExisting, 0);
        addAttempt("writing to standard output and standard error works", writeStandardOutput, 0);
        addAttempt("allocating a little memory works", allocateWithinLimit, 0);
        addAttempt("the limits are set, the soft CPU-time one below the hard one", checkLimits, 0);
        addAttempt("creating a file is refused", createFile, EPERM);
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
        addAttempt("executing a program is refused", executeProgram, EPERM);
        addAttempt("allocating beyond the address-space limit fails", allocateBeyondLimit,
            VelmoraHelper::AddressSpaceLimited ? ENOMEM : 0);
    }

    void confinement()
    {
        verifyAttemptRow(confineCommon);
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
