// The confinement of the PDF extractor helper, with the helper's own sandbox
// settings: each case runs in a forked child that confines itself and then tries
// one thing, so the test process itself stays unconfined.

#include "helpersandbox/sandboxattempts.h"
#include "pdfsandbox_p.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <dirent.h>

namespace
{
using namespace SandboxTest;

bool confinePdf()
{
    return VelmoraPdf::confineProcess(nullptr);
}

// Poppler lists its data folders; reading a folder must work.
int listDirectory(const QByteArray &dir, int)
{
    DIR *stream = ::opendir(dir.constData());
    if (!stream) {
        return errno;
    }
    bool found = false;
    errno = 0;
    while (const dirent *entry = ::readdir(stream)) {
        found = found || qstrcmp(entry->d_name, "existing") == 0;
    }
    const int error = errno;
    ::closedir(stream);
    return error ? error : found ? 0 : ENOENT;
}

bool limitIs(const QByteArray &limits, const QByteArray &name, unsigned long long soft, unsigned long long hard)
{
    for (const QByteArray &line : limits.split('\n')) {
        if (line.startsWith(name)) {
            const QList<QByteArray> fields = line.mid(name.size()).simplified().split(' ');
            return fields.size() >= 2 && fields.at(0).toULongLong() == soft && fields.at(1).toULongLong() == hard;
        }
    }
    return false;
}

// getrlimit() is not allowed under the filter, but /proc can still be read.
int checkLimits(const QByteArray &, int)
{
    const int fd = ::open("/proc/self/limits", O_RDONLY);
    if (fd < 0) {
        return errno;
    }
    char buffer[4096];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const QByteArray limits(buffer, count > 0 ? int(count) : 0);
    const bool ok = (!VelmoraPdf::AddressSpaceLimited
                     || limitIs(limits, "Max address space", VelmoraPdf::AddressSpaceLimit, VelmoraPdf::AddressSpaceLimit))
        && limitIs(limits, "Max cpu time", VelmoraPdf::CpuTimeSoftLimit, VelmoraPdf::CpuTimeLimit);
    return ok ? 0 : EINVAL;
}

bool confineServedPdf()
{
    return VelmoraPdf::confineServedProcess(nullptr);
}

int openPopplerData(const QByteArray &, int)
{
    return openFile(VelmoraPdf::PopplerDataDirectory, O_RDONLY | O_DIRECTORY);
}
}

Q_DECLARE_METATYPE(Attempt)

class PdfSandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testConfinement_data()
    {
        QTest::addColumn<Attempt>("attempt");
        QTest::addColumn<int>("expectedExit");

        auto row = [](const char *name, Attempt attempt, int expected) {
            QTest::newRow(name) << attempt << expected;
        };
        row("reading a file opened read-only works", readExisting, 0);
        row("listing a directory works", listDirectory, 0);
        row("writing to standard output and standard error works", writeStandardOutput, 0);
        row("the limits are set, the soft CPU-time one below the hard one", checkLimits, 0);
        row("creating a file is refused", createFile, EPERM);
        row("creating a file through the old open call is refused", createFileOldCall, EPERM);
        row("opening a file for reading and writing is refused", openExistingReadWrite, EPERM);
        row("truncating a file on opening is refused", truncateOnOpen, EPERM);
        row("writing to a descriptor opened before confinement is refused", writeInheritedDescriptor, EPERM);
        row("removing a file is refused", removeFile, EPERM);
        row("renaming a file is refused", renameFile, EPERM);
        row("making a directory is refused", makeDirectory, EPERM);
        row("opening an internet stream socket is refused", openInternetSocket, EPERM);
        row("opening a local socket is refused", openLocalSocket, EPERM);
        row("starting a process is refused", startProcess, EPERM);
        row("executing a program is refused", executeProgram, EPERM);
    }

    void testConfinement()
    {
        QFETCH(Attempt, attempt);
        QFETCH(int, expectedExit);

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile existing(dir.filePath(QStringLiteral("existing")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(ExistingContent);
        existing.close();

        const int exitCode = runConfined(QFile::encodeName(dir.path()), confinePdf, attempt);
        QVERIFY2(exitCode != ConfinementFailed, "the sandbox could not be set up");
        QCOMPARE(exitCode, expectedExit);

        // Refused attempts leave the file system as it was.
        QCOMPARE(fileContent(dir.filePath(QStringLiteral("existing"))), QByteArray(ExistingContent));
        QCOMPARE(fileContent(dir.filePath(QStringLiteral("inherited"))), QByteArray());
        QCOMPARE(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 (QStringList{QStringLiteral("existing"), QStringLiteral("inherited")}));
    }

    // Long-lived, the helper opens nothing but poppler's data, and that only where
    // Landlock can tell it from other files.
    void testServedConfinement_data()
    {
        QTest::addColumn<Attempt>("attempt");
        QTest::addColumn<int>("expectedExit");
        const bool landlock = VelmoraHelper::landlockAvailable();
        const int refused = landlock ? EACCES : EPERM;
        QTest::newRow("reading poppler's data works where the kernel has Landlock") << Attempt(openPopplerData) << (landlock ? 0 : EPERM);
        QTest::newRow("reading another file is refused") << Attempt(readExisting) << refused;
        QTest::newRow("listing another directory is refused") << Attempt(listDirectory) << refused;
        QTest::newRow("creating a file is refused") << Attempt(createFile) << EPERM;
    }

    void testServedConfinement()
    {
        QFETCH(Attempt, attempt);
        QFETCH(int, expectedExit);
        if (!QFileInfo(QString::fromLatin1(VelmoraPdf::PopplerDataDirectory)).isDir()) {
            QSKIP("poppler's data (package poppler-data) is not installed");
        }
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile existing(dir.filePath(QStringLiteral("existing")));
        QVERIFY(existing.open(QIODevice::WriteOnly));
        existing.write(ExistingContent);
        existing.close();
        const int exitCode = runConfined(QFile::encodeName(dir.path()), confineServedPdf, attempt);
        QVERIFY2(exitCode != ConfinementFailed, "the sandbox could not be set up");
        QCOMPARE(exitCode, expectedExit);
    }

    // A helper's additions cannot open what the common filter keeps closed.
    void testRefusedAdditions_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::newRow("writing anywhere") << QByteArray("write");
        QTest::newRow("opening files for writing") << QByteArray("openat");
        QTest::newRow("sockets") << QByteArray("socket");
        QTest::newRow("program execution") << QByteArray("execve");
    }

    void testRefusedAdditions()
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

QTEST_GUILESS_MAIN(PdfSandboxTest)

#include "pdfsandboxtest.moc"
