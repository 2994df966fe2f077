#ifndef VELMORA_TESTS_WITHOUTFILESYSTEMPRIVILEGES_H
#define VELMORA_TESTS_WITHOUTFILESYSTEMPRIVILEGES_H

#include <sys/fsuid.h>
#include <unistd.h>

/**
 * Root reads and writes any file whatever its permissions; for the calling thread
 * this makes file-system checks as nobody instead (the group too, or root's group
 * bits would still apply to root's files), so that a read-only file is read-only
 * in the test as well. Does nothing for a test that does not run as root.
 */
class WithoutFileSystemPrivileges
{
public:
    WithoutFileSystemPrivileges()
        : m_wasRoot(geteuid() == 0)
    {
        if (m_wasRoot) {
            setfsgid(65534);
            setfsuid(65534);
        }
    }
    ~WithoutFileSystemPrivileges()
    {
        if (m_wasRoot) {
            setfsuid(0);
            setfsgid(0);
        }
    }
    WithoutFileSystemPrivileges(const WithoutFileSystemPrivileges &) = delete;
    WithoutFileSystemPrivileges &operator=(const WithoutFileSystemPrivileges &) = delete;

private:
    bool m_wasRoot;
};

#endif
