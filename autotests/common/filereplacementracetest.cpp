// FileReplacement against another party acting meanwhile, as a user sharing
// the machine would: in a directory everyone may write, a thread with nobody's
// file-system rights (when the test runs as root) watches it with inotify and
// renames a file of its own to the new file's name the moment it appears;
// another appends to the original, or sets its attributes, while the write is
// under way. Every try must leave nothing lost and nobody's file changed; which
// party wins each race does not matter.
#include "filelock_p.h"
#include "filereplacement_p.h"

#include "withoutfilesystemprivileges.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Velmora;

namespace
{
constexpr int Tries = 300;

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes, mode_t mode = 0644)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()
        && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

struct stat statOf(const QString &path)
{
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

QByteArray attribute(const QString &path, const char *name)
{
    QByteArray value(256, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(int(size));
}

/// A flag one thread raises and another waits for, a little while at most.
class Signal
{
public:
    void raise()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised = true;
        m_changed.notify_all();
    }
    bool wait(int milliseconds)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_raised; });
    }
    void reset()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_raised = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

/**
 * The other party: a thread with nobody's file-system rights that watches
 * @p directory and, for each new file whose name starts with ".velmora-",
 * calls @p act with its path, then raises acted.
 */
class Watcher
{
public:
    Watcher(const QString &directory, std::function<void(const QByteArray &)> act)
        : m_act(std::move(act))
    {
        m_inotify = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        m_directory = QFile::encodeName(directory);
        ::inotify_add_watch(m_inotify, m_directory.constData(), IN_CREATE);
        m_thread = std::thread([this] { run(); });
    }
    ~Watcher()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_inotify);
    }

    Signal acted;

private:
    void run()
    {
        const WithoutFileSystemPrivileges unprivileged;
        char buffer[4096] __attribute__((aligned(__alignof__(struct inotify_event))));
        while (!m_stop) {
            pollfd entry{m_inotify, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) {
                continue;
            }
            const ssize_t got = ::read(m_inotify, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->len > 0 && QByteArray(event->name).startsWith(".velmora-")) {
                    m_act(m_directory + '/' + event->name);
                    acted.raise();
                }
            }
        }
    }

    std::function<void(const QByteArray &)> m_act;
    QByteArray m_directory;
    int m_inotify = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
}

class FileReplacementRaceTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;

    // A directory anyone may write, as a shared music folder can be.
    QString sharedDirectory(const QString &name)
    {
        const QString dir = m_dir.filePath(name);
        QDir().mkpath(dir);
        ::chmod(QFile::encodeName(dir).constData(), 0777);
        return dir;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(::chmod(QFile::encodeName(m_dir.path()).constData(), 0755) == 0);
    }

    // The copy's name is taken over by a hard link of a world-writable file of
    // the caller's the moment the copy appears: that file must keep its owner,
    // mode and content, and the original either keeps its own or gets the new
    // version, as a file of its own.
    void aFileSwappedInForTheCopyIsNeverCommitted()
    {
        const QString shared = sharedDirectory(QStringLiteral("swap"));
        const QString precious = sharedDirectory(QStringLiteral("elsewhere")) + QStringLiteral("/precious");
        QVERIFY(writeFile(precious, "precious\n", 0666));
        const struct stat preciousBefore = statOf(precious);
        const QString original = shared + QStringLiteral("/song");
        std::atomic<int> links{0};
        Watcher attacker(shared, [&](const QByteArray &copy) {
            const QByteArray link = QFile::encodeName(shared) + "/link-" + QByteArray::number(links++);
            if (::link(QFile::encodeName(precious).constData(), link.constData()) == 0) {
                ::rename(link.constData(), copy.constData());
            }
        });
        int refused = 0;
        for (int i = 0; i < Tries; ++i) {
            QVERIFY(writeFile(original, "old\n"));
            const ino_t originalInode = statOf(original).st_ino;
            attacker.acted.reset();
            FileReplacement replacement(original);
            QVERIFY2(replacement.isOpen(), qPrintable(replacement.errorString()));
            attacker.acted.wait(500); // mostly in time; a starved attacker makes an ordinary write
            QCOMPARE(::write(replacement.handle(), "new\n", 4), ssize_t(4));
            const bool committed = replacement.commit();
            refused += committed ? 0 : 1;

            const struct stat now = statOf(precious);
            QCOMPARE(fileBytes(precious), QByteArray("precious\n"));
            QCOMPARE(now.st_uid, preciousBefore.st_uid);
            QCOMPARE(now.st_mode, preciousBefore.st_mode);
            const struct stat song = statOf(original);
            QVERIFY(song.st_ino != preciousBefore.st_ino);
            QCOMPARE(song.st_nlink, nlink_t(1));
            QCOMPARE(fileBytes(original), committed ? QByteArray("new\n") : QByteArray("old\n"));
            if (!committed) {
                QCOMPARE(song.st_ino, originalInode);
            }
            // What the attacker left behind goes before the next try.
            for (const QString &name : QDir(shared).entryList(QDir::Files | QDir::Hidden)) {
                if (name != QLatin1String("song")) {
                    QFile::remove(shared + QLatin1Char('/') + name);
                }
            }
        }
        qDebug("%d of %d writes refused a swapped copy", refused, Tries);
    }

    // Another program appends to the original after it was read: the write is
    // refused, and the original keeps what was appended.
    void changesMadeMeanwhileAreNotLost()
    {
        const QString shared = sharedDirectory(QStringLiteral("append"));
        const QString original = shared + QStringLiteral("/download");
        Signal appendNow;
        Signal appended;
        std::atomic<bool> stop{false};
        std::thread appender;
        const auto joined = qScopeGuard([&] {
            stop = true;
            appender.join();
        });
        appender = std::thread([&] {
            const WithoutFileSystemPrivileges unprivileged;
            while (!stop) {
                if (!appendNow.wait(20)) {
                    continue;
                }
                appendNow.reset();
                const int fd = ::open(QFile::encodeName(original).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
                if (fd >= 0) {
                    (void)!::write(fd, "more\n", 5);
                    ::close(fd);
                }
                appended.raise();
            }
        });
        for (int i = 0; i < Tries; ++i) {
            QVERIFY(writeFile(original, "first part\n", 0666));
            appended.reset();
            const WriteStatus status =
                FileReplacement::rewrite(original, 1 << 20, [&](const QByteArray &bytes, QByteArray *edited) {
                    // The pause in which the other program writes.
                    appendNow.raise();
                    appended.wait(2000);
                    *edited = bytes + "edited\n";
                    return WriteStatus();
                });
            QCOMPARE(status.code(), WriteStatus::Failed);
            QCOMPARE(fileBytes(original), QByteArray("first part\nmore\n"));
        }
    }

    // An attribute set through the file lock while a writer carries the
    // attributes over and renames ends on the new version, not on the old file.
    void attributesSetMeanwhileAreNotLost()
    {
        const QString shared = sharedDirectory(QStringLiteral("attributes"));
        const QString original = shared + QStringLiteral("/photo");
        Signal setNow;
        std::atomic<bool> stop{false};
        std::atomic<int> value{0};
        Signal set;
        std::thread setter;
        const auto joined = qScopeGuard([&] {
            stop = true;
            setter.join();
        });
        setter = std::thread([&] {
            const WithoutFileSystemPrivileges unprivileged;
            while (!stop) {
                if (!setNow.wait(20)) {
                    continue;
                }
                setNow.reset();
                const FileLock lock(original);
                const QByteArray text = QByteArray::number(value.load());
                if (lock.isLocked()) {
                    ::setxattr(QFile::encodeName(original).constData(), "user.xdg.comment", text.constData(),
                               size_t(text.size()), 0);
                }
                set.raise();
            }
        });
        for (int i = 0; i < Tries; ++i) {
            QVERIFY(writeFile(original, "pixels\n", 0666));
            value = i;
            set.reset();
            FileReplacement replacement(original, FileReplacement::CopyOfOriginal);
            QVERIFY(replacement.isOpen());
            // Runs under the writer's lock, after the attributes were carried over.
            replacement.setCheck([&](const QString &) {
                setNow.raise();
                QThread::usleep(i % 3 == 0 ? 2000 : 0);
                return WriteStatus();
            });
            QVERIFY2(replacement.commit(), qPrintable(replacement.errorString()));
            QVERIFY(set.wait(5000));
            QCOMPARE(attribute(original, "user.xdg.comment"), QByteArray::number(i));
        }
    }
};

QTEST_GUILESS_MAIN(FileReplacementRaceTest)

#include "filereplacementracetest.moc"
