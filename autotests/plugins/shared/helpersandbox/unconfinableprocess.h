#ifndef VELMORA_TEST_UNCONFINABLEPROCESS_H
#define VELMORA_TEST_UNCONFINABLEPROCESS_H

#include <QProcess>

#include <seccomp.h>

#include <cerrno>

// Makes a process refuse the seccomp calls before it starts the helper, so that
// the helper cannot load its filter.
class UnconfinableProcess : public QProcess
{
protected:
    void setupChildProcess() override
    {
        scmp_filter_ctx ctx = seccomp_init(SCMP_ACT_ALLOW);
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(seccomp), 0);
        seccomp_rule_add(ctx, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(prctl), 0);
        seccomp_load(ctx);
        seccomp_release(ctx);
    }
};

#endif
