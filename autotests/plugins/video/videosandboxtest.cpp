// The video helper's own confinement settings: its limits, on top of the common
// filter that helpersandboxtest covers; a refused write and execution show that
// the common filter is in place.

#include "shared/helpersandbox/sandboxattempts.h"
#include "sandbox_p.h"

#include <cerrno>
#include <sys/mman.h>

namespace
{
using namespace SandboxTest;

bool confineVideo()
{
    return VelmoraVideo::confineProcess(nullptr);
}

int allocateBeyondLimit(const QByteArray &, int)
{
    const size_t size = size_t(VelmoraVideo::AddressSpaceLimit) + 1;
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return memory == MAP_FAILED ? errno : (::munmap(memory, size), 0);
}

int checkLimits(const QByteArray &, int)
{
    const QByteArray limits = readLimits();
    const bool ok = (!VelmoraVideo::AddressSpaceLimited
                     || limitIs(limits, "Max address space", VelmoraVideo::AddressSpaceLimit, VelmoraVideo::AddressSpaceLimit))
        && limitIs(limits, "Max cpu time", VelmoraVideo::CpuTimeLimit, VelmoraVideo::CpuTimeLimit);
    return ok ? 0 : EINVAL;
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
