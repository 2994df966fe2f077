// The PDF helper's own confinement settings: its addition (listing directories)
// and its limits, on top of the common filter that helpersandboxtest covers; a
// refused write and execution show that the common filter is in place.

#include "shared/helpersandbox/sandboxattempts.h"
#include "pdfsandbox_p.h"

#include <QFileInfo>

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

bool confineServedPdf()
{
    return VelmoraPdf::confineServedProcess(nullptr);
}

int openPopplerData(const QByteArray &, int)
{
    return openFile(VelmoraPdf::PopplerDataDirectory, O_RDONLY | O_DIRECTORY);
}

int checkLimits(const QByteArray &, int)
{
    return limitsAre(VelmoraPdf::AddressSpaceLimited, VelmoraPdf::AddressSpaceLimit, VelmoraPdf::CpuTimeSoftLimit,
                     VelmoraPdf::CpuTimeLimit);
}
}

class PdfSandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testConfinement_data()
    {
        addAttemptColumns();
        addCommonAttempts();
        addAttempt("listing a directory works", listDirectory, 0);
        addAttempt("the limits are set, the soft CPU-time one below the hard one", checkLimits, 0);
    }

    void testConfinement()
    {
        verifyAttemptRow(confinePdf);
    }

    // Long-lived, the helper opens nothing but poppler's data, and that only where
    // Landlock can tell it from other files.
    void testServedConfinement_data()
    {
        const bool landlock = VelmoraHelper::landlockAvailable();
        addAttemptColumns();
        addAttempt("reading poppler's data works where the kernel has Landlock", openPopplerData, landlock ? 0 : EPERM);
        addAttempt("reading another file is refused", readExisting, landlock ? EACCES : EPERM);
        addAttempt("executing a program is refused", executeProgram, EPERM);
    }

    void testServedConfinement()
    {
        if (!QFileInfo(QString::fromLatin1(VelmoraPdf::PopplerDataDirectory)).isDir()) {
            QSKIP("poppler's data (package poppler-data) is not installed");
        }
        verifyAttemptRow(confineServedPdf);
    }
};

QTEST_GUILESS_MAIN(PdfSandboxTest)

#include "pdfsandboxtest.moc"
