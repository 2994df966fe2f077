#ifndef VELMORA_TEST_UNCONFINABLEPROCESS_H
#define VELMORA_TEST_UNCONFINABLEPROCESS_H

#include <QProcess>

#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>

#include <cerrno>
#include <cstddef>

// Makes a process refuse the seccomp calls before it starts the helper, so that
// the helper cannot load its filter.
class UnconfinableProcess : public QProcess
{
public:
#if QT_VERSION_MAJOR >= 6
    UnconfinableProcess()
    {
        setChildProcessModifier(refuseSeccomp);
    }
#endif

protected:
#if QT_VERSION_MAJOR < 6
    void setupChildProcess() override
    {
        refuseSeccomp();
    }
#endif

private:
    // Runs in the child between fork and exec: system calls only, no allocation
    // (Qt 6 may start the child sharing the parent's memory until the exec).
    static void refuseSeccomp()
    {
        struct sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_seccomp, 2, 0),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_prctl, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        };
        struct sock_fprog program = {sizeof filter / sizeof filter[0], filter};
        prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program);
    }
};

#endif
