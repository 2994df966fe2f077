// The video helper's own confinement settings: its limits, on top of the common
// filter that helpersandboxtest covers; a refused write and execution show that
// the common filter is in place.

#include "shared/helpersandbox/sandboxattempts.h"
#include "helperprogram_p.h"
#include "sandbox_p.h"


namespace
{
using namespace SandboxTest;

bool confineVideo()
{
    return VelmoraHelper::confineProcess(VelmoraVideo::sandboxOptions(), nullptr);
}

int allocateBeyondLimit(const QByteArray &, int)
{
    return allocate(size_t(VelmoraVideo::AddressSpaceLimit) + 1);
}

bool confineServedVideo()
{
    return VelmoraHelper::confineProcess(VelmoraHelper::servedOptions(VelmoraVideo::sandboxOptions()), nullptr);
}

int checkLimits(const QByteArray &, int)
{
    return limitsAre(VelmoraVideo::AddressSpaceLimited, VelmoraVideo::AddressSpaceLimit, VelmoraVideo::CpuTimeSoftLimit,
                     VelmoraVideo::CpuTimeLimit);
}
}

class VideoSandboxTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testConfinement_data()
    {
        addAttemptColumns();
        addCommonAttempts();
        addAttempt("the limits are set", checkLimits, 0);
        addAttempt("allocating beyond the address-space limit fails", allocateBeyondLimit,
                   VelmoraVideo::AddressSpaceLimited ? ENOMEM : 0);
    }

    void testConfinement()
    {
        verifyAttemptRow(confineVideo);
    }

    // Long-lived, the helper opens no file at all.
    void testServedConfinement_data()
    {
        addAttemptColumns();
        addAttempt("opening a file read-only is refused", readExisting, EPERM);
        addAttempt("executing a program is refused", executeProgram, EPERM);
    }

    void testServedConfinement()
    {
        verifyAttemptRow(confineServedVideo);
    }
};

QTEST_GUILESS_MAIN(VideoSandboxTest)

#include "videosandboxtest.moc"
