// The video helper's own confinement settings: its limits, on top of the common
// filter that helpersandboxtest covers; a refused write and execution show that
// the common filter is in place.

#include "shared/helpersandbox/sandboxattempts.h"
#include "sandbox_p.h"


namespace
{
using namespace SandboxTest;

bool confineVideo()
{
    return VelmoraVideo::confineProcess(nullptr);
}

int allocateBeyondLimit(const QByteArray &, int)
{
    return allocate(size_t(VelmoraVideo::AddressSpaceLimit) + 1);
}

int checkLimits(const QByteArray &, int)
{
    // No soft limit: the hard one alone, for both values.
    return limitsAre(VelmoraVideo::AddressSpaceLimited, VelmoraVideo::AddressSpaceLimit, VelmoraVideo::CpuTimeLimit,
                     VelmoraVideo::CpuTimeLimit);
}
}

Q_DECLARE_METATYPE(Attempt)

class VideoSandboxTest : public QObject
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
        row("the limits are set", checkLimits, 0);
        row("allocating beyond the address-space limit fails", allocateBeyondLimit,
            VelmoraVideo::AddressSpaceLimited ? ENOMEM : 0);
        row("creating a file is refused", createFile, EPERM);
        row("executing a program is refused", executeProgram, EPERM);
    }

    void testConfinement()
    {
        QFETCH(Attempt, attempt);
        QFETCH(int, expectedExit);
        verifyAttempt(confineVideo, attempt, expectedExit);
    }
};

QTEST_GUILESS_MAIN(VideoSandboxTest)

#include "videosandboxtest.moc"
