/*
 * Checks that replacing a file through FileReplacement either puts the whole new content under the
 * original's name or leaves the original as it was. A test makes a fresh directory with one file,
 * opens a replacement beside it, writes through its handle or path, and then commits, discards or
 * destroys it. Afterwards it compares content, inode, mode, owner and attributes, and lists the
 * directory for copies left behind. Other tests provoke refusals: wrong file types, missing
 * rights, no space, or another party changing the names meanwhile. The last one covers how
 * FileLock and a commit work together.
 */
#include "filelock_p.h"
#include "filereplacement_p.h"

#include "withoutfilesystemprivileges.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace Velmora;

// Lets the expected code be a column of the refused() table.
Q_DECLARE_METATYPE(Velmora::WriteStatus::Code)

namespace
{
const uid_t nobody = 65534;

// A file that cannot be opened gives the same result as an empty one, since QCOMPARE treats null
// and empty byte arrays as equal.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Opening with WriteOnly truncates an existing file in place, so its inode and mode stay.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

struct stat statOf(const QString &path)
{
    // Zeroed first, so a path that does not exist yields st_mode 0, which S_ISREG() rejects;
    // refused() relies on this. lstat() reports on a symbolic link itself, not on its target.
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

QByteArray attribute(const QString &path, const char *name)
{
    // A value longer than this buffer makes getxattr() fail, and the result is then null, just as
    // for a missing attribute.
    QByteArray value(4096, '\0');
    const ssize_t size = ::getxattr(QFile::encodeName(path).constData(), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray() : value.left(int(size));
}

bool setAttribute(const QString &path, const char *name, const QByteArray &value)
{
    return ::setxattr(QFile::encodeName(path).constData(), name, value.constData(), size_t(value.size()), 0) == 0;
}

// An access ACL in the kernel's xattr form: owner rw, user 4242 r, group r, mask r, others nothing.
QByteArray accessAcl()
{
    QByteArray acl;
    // Least significant byte first, whatever the machine's own order: 4242 is 0x1092 and becomes
    // 92 10 00 00.
    const auto add32 = [&acl](quint32 value) {
        for (int i = 0; i < 4; ++i) {
            acl.append(char((value >> (8 * i)) & 0xFF));
        }
    };
    // Tag and permissions take two bytes each and the id four, so an entry is 8 bytes and the
    // whole value 4 + 5 * 8 = 44.
    const auto entry = [&](quint16 tag, quint16 perm, quint32 id) {
        acl.append(char(tag & 0xFF)).append(char(tag >> 8)).append(char(perm & 0xFF)).append(char(perm >> 8));
        add32(id);
    };
    add32(2);
    // The kernel wants the entries in this order. An id of all one bits marks an entry that names
    // no particular user or group.
    entry(0x01, 6, quint32(-1));
    entry(0x02, 4, 4242);
    entry(0x04, 4, quint32(-1));
    entry(0x10, 4, quint32(-1));
    entry(0x20, 0, quint32(-1));
    return acl;
}

// Names in @p dir besides the ones the test made: a replacement left behind shows here.
QStringList leftovers(const QString &dir, const QStringList &expected)
{
    // Hidden is needed because the copies' names start with a dot, System for pipes and broken
    // links. QDir sorts by name by default, which the comparison in abandonedCopiesAreRemoved()
    // depends on.
    QStringList names = QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &name : expected) {
        // Only extra names are reported: an expected file that is missing passes unnoticed here,
        // so tests check its content separately.
        names.removeAll(name);
    }
    return names;
}

// A short write counts as a failure just like an error. False does not tell whether the
// replacement was not open or the write failed.
bool replaceWith(FileReplacement &replacement, const QByteArray &bytes)
{
    return replacement.isOpen() && ::write(replacement.handle(), bytes.constData(), size_t(bytes.size())) == bytes.size();
}
}

class FileReplacementTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    // Numbers the directories "1", "2" and so on, so that no test sees another's files and
    // leftovers() can account for every name.
    int m_count = 0;

    // A new directory holding "original" with @p bytes.
    QString freshOriginal(const QByteArray &bytes = QByteArray("old bytes\n"))
    {
        const QString dir = m_dir.filePath(QString::number(++m_count));
        if (!QDir().mkpath(dir) || !writeFile(dir + QStringLiteral("/original"), bytes)) {
            return QString();
        }
        return dir + QStringLiteral("/original");
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Nobody must reach the files for the unprivileged rows.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                        | QFileDevice::ExeOther));
        // By default the signal for exceeding RLIMIT_FSIZE ends the process. Ignored, it lets
        // write() fail with EFBIG, which sizeLimitAtEveryOffsetLeavesTheOriginal() needs.
        std::signal(SIGXFSZ, SIG_IGN);
    }

    void commitCarriesTheOriginalsAttributesOver()
    {
        const QString original = freshOriginal();
        QVERIFY(!original.isEmpty());
        QVERIFY(setAttribute(original, "user.xdg.tags", "red,blue"));
        QVERIFY(setAttribute(original, "user.xdg.comment", "kept"));
        QVERIFY(::chmod(QFile::encodeName(original).constData(), 0640) == 0);
        // Not every file system takes ACLs, so the later check depends on this result. The ACL
        // agrees with mode 0640: owner rw, mask r, others nothing.
        const bool withAcl = setAttribute(original, "system.posix_acl_access", accessAcl());
        const bool asRoot = geteuid() == 0;
        if (asRoot) {
            QCOMPARE(::chown(QFile::encodeName(original).constData(), 4242, 4343), 0);
        }
        // Taken after chmod, ACL and chown, since each of them can change what the commit has to
        // reproduce.
        const struct stat before = statOf(original);

        FileReplacement replacement(original);
        QVERIFY2(replacement.isOpen(), qPrintable(replacement.errorString()));
        // In the same directory both files are on one file system, without which rename() cannot
        // put one in place of the other.
        QCOMPARE(QFileInfo(replacement.path()).absolutePath(), QFileInfo(original).absolutePath());
        QCOMPARE(fileBytes(replacement.path()), QByteArray());
        QVERIFY(replaceWith(replacement, "new bytes\n"));
        // The new bytes are already written at this point, but readers of the original must not
        // see them before the commit.
        QCOMPARE(fileBytes(original), QByteArray("old bytes\n"));
        QVERIFY2(replacement.commit(), qPrintable(replacement.errorString()));
        QVERIFY(replacement.status().isOk());

        QCOMPARE(fileBytes(original), QByteArray("new bytes\n"));
        const struct stat after = statOf(original);
        // A different inode shows that a new file took the name instead of the old one being
        // rewritten. Mode, owner and attributes therefore survive only if they were carried over.
        QVERIFY(after.st_ino != before.st_ino);
        QCOMPARE(after.st_mode, before.st_mode);
        if (asRoot) {
            QCOMPARE(after.st_uid, uid_t(4242));
            QCOMPARE(after.st_gid, gid_t(4343));
        }
        QCOMPARE(attribute(original, "user.xdg.tags"), QByteArray("red,blue"));
        QCOMPARE(attribute(original, "user.xdg.comment"), QByteArray("kept"));
        if (withAcl) {
            QCOMPARE(attribute(original, "system.posix_acl_access"), accessAcl());
        }
        QCOMPARE(leftovers(QFileInfo(original).path(), {QStringLiteral("original")}), QStringList());
    }

    void copyOfOriginalIsEditedByPath()
    {
        const QString original = freshOriginal();
        FileReplacement replacement(original, FileReplacement::CopyOfOriginal);
        QVERIFY2(replacement.isOpen(), qPrintable(replacement.errorString()));
        QCOMPARE(fileBytes(replacement.path()), QByteArray("old bytes\n"));
        // As a library that edits by path would: its own descriptor, closed before the commit.
        QFile edited(replacement.path());
        // Append edits the existing file, so the descriptor held by the replacement still refers
        // to the same inode. An editor that renamed its own file over the path would run into the
        // refusal tested next.
        QVERIFY(edited.open(QIODevice::Append));
        edited.write("appended\n");
        edited.close();
        QVERIFY2(replacement.commit(), qPrintable(replacement.errorString()));
        QCOMPARE(fileBytes(original), QByteArray("old bytes\nappended\n"));
    }

    // Whoever may write the directory may rename a file to the new file's name:
    // a file of theirs is never committed, nor given the original's owner, mode or content.
    void fileRenamedOverTheNewFileIsNeverCommitted()
    {
        const QString original = freshOriginal();
        // An unusual mode, so that it would show if the other party's file were given it.
        QVERIFY(::chmod(QFile::encodeName(original).constData(), 0604) == 0);
        FileReplacement replacement(original, FileReplacement::CopyOfOriginal);
        QVERIFY(replacement.isOpen());
        const QString theirs = QFileInfo(original).path() + QStringLiteral("/theirs");
        QVERIFY(writeFile(theirs, "theirs\n"));
        const struct stat before = statOf(theirs);
        QCOMPARE(::rename(QFile::encodeName(theirs).constData(), QFile::encodeName(replacement.path()).constData()), 0);
        // The handle still refers to the file that lost its name, so these bytes do not end up in
        // theirs.
        QVERIFY(replaceWith(replacement, "ours\n"));
        // Read before commit(), so that the checks below do not depend on what path() returns
        // after a failure.
        const QString copy = replacement.path();
        QVERIFY(!replacement.commit());
        QCOMPARE(replacement.status().code(), WriteStatus::Failed);
        QCOMPARE(fileBytes(original), QByteArray("old bytes\n"));
        // Left where its owner put it.
        const struct stat after = statOf(copy);
        QCOMPARE(fileBytes(copy), QByteArray("theirs\n"));
        QCOMPARE(after.st_ino, before.st_ino);
        // The mask drops the file type and keeps the permission, setuid, setgid and sticky bits.
        QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
    }

    // A copy whose writer was killed has no lock holder left; one in use has.
    void abandonedCopiesAreRemoved()
    {
        const QString original = freshOriginal();
        const QString dir = QFileInfo(original).path();
        // Only the first is expected to go. The second is locked below, the third belongs to a
        // file named "other", and the fourth merely starts like a copy of this original.
        const QStringList copies{QStringLiteral(".velmora-abcdef-original"), QStringLiteral(".velmora-ghijkl-original"),
                                 QStringLiteral(".velmora-mnopqr-other"), QStringLiteral(".velmora-stuvwx-original-not")};
        for (const QString &copy : copies)
            QVERIFY(writeFile(dir + QLatin1Char('/') + copy, "left behind"));
        // A copy only seconds old may be one whose writer has not locked it yet.
        QTest::qSleep(6500);
        const QString young = QStringLiteral(".velmora-yyyyyy-original");
        QVERIFY(writeFile(dir + QLatin1Char('/') + young, "just made"));
        const int inUse = ::open(QFile::encodeName(dir + QLatin1Char('/') + copies.at(1)).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(inUse >= 0);
        // flock() locks belong to the open file description, so this one counts against the
        // replacement although both are in the same process.
        QCOMPARE(::flock(inUse, LOCK_EX), 0);
        {
            FileReplacement replacement(original);
            QVERIFY(replaceWith(replacement, "new\n"));
            QVERIFY2(replacement.commit(), qPrintable(replacement.errorString()));
        }
        ::close(inUse);
        // The survivors are listed in name order, with the young copy last.
        QCOMPARE(leftovers(dir, {QStringLiteral("original")}), copies.mid(1) + QStringList{young});
    }

    void symbolicLinkStaysAndItsTargetIsReplaced()
    {
        const QString original = freshOriginal();
        const QString link = QFileInfo(original).path() + QStringLiteral("/link");
        // The target is relative to the link's own directory, so it resolves to the file made
        // above.
        QVERIFY(QFile::link(QStringLiteral("original"), link));
        FileReplacement replacement(link);
        QVERIFY(replaceWith(replacement, "through the link\n"));
        QVERIFY2(replacement.commit(), qPrintable(replacement.errorString()));
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(fileBytes(original), QByteArray("through the link\n"));
        // Compared in canonical form because the temporary directory may itself lie behind a
        // symbolic link.
        QCOMPARE(replacement.originalPath(), QFileInfo(original).canonicalFilePath());
    }

    void withoutCommitTheOriginalStays_data()
    {
        QTest::addColumn<bool>("discardFirst");
        QTest::newRow("destroyed without commit") << false;
        QTest::newRow("discarded, then committed") << true;
    }

    void withoutCommitTheOriginalStays()
    {
        QFETCH(bool, discardFirst);
        const QString original = freshOriginal();
        {
            // The inner scope makes the destructor run before the directory is listed, so removal
            // by the destructor is tested too.
            FileReplacement replacement(original, FileReplacement::CopyOfOriginal);
            QVERIFY(replaceWith(replacement, "half written"));
            if (discardFirst) {
                replacement.discard();
                QVERIFY(!replacement.commit());
                QCOMPARE(replacement.status().code(), WriteStatus::Failed);
            }
        }
        QCOMPARE(fileBytes(original), QByteArray("old bytes\n"));
        QCOMPARE(leftovers(QFileInfo(original).path(), {QStringLiteral("original")}), QStringList());
    }

    void refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<WriteStatus::Code>("code");
        QTest::newRow("a missing file") << "missing" << WriteStatus::FileNotFound;
        QTest::newRow("a directory") << "directory" << WriteStatus::NotSupported;
        QTest::newRow("a named pipe") << "fifo" << WriteStatus::NotSupported;
        // A rename would give the new version to one name only and leave the second on the old
        // file.
        QTest::newRow("a file with user attributes and two hard links") << "hard links" << WriteStatus::NotSupported;
        // rename() asks for rights on the directory, not on the file it replaces, so the file's
        // own mode has to be checked separately.
        QTest::newRow("a read-only file in a writable directory") << "read-only file" << WriteStatus::PermissionDenied;
        // The opposite case: the file could be written in place, but no new file can be created
        // beside it.
        QTest::newRow("a writable file in a read-only directory") << "read-only directory" << WriteStatus::PermissionDenied;
    }

    void refused()
    {
        QFETCH(QString, kind);
        QFETCH(WriteStatus::Code, code);
        QString original = freshOriginal();
        const QString dir = QFileInfo(original).path();
        const QByteArray encoded = QFile::encodeName(original);
        QStringList names{QStringLiteral("original")};
        // Everything is opened to all first, so that the one condition set below is the sole
        // reason for a refusal.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0777) == 0);
        QVERIFY(::chmod(encoded.constData(), 0666) == 0);
        if (kind == QLatin1String("missing")) {
            QVERIFY(QFile::remove(original));
            names.clear();
        } else if (kind == QLatin1String("directory") || kind == QLatin1String("fifo")) {
            QVERIFY(QFile::remove(original));
            QCOMPARE(kind == QLatin1String("fifo") ? ::mkfifo(encoded.constData(), 0666) : ::mkdir(encoded.constData(), 0777), 0);
        } else if (kind == QLatin1String("hard links")) {
            QVERIFY(setAttribute(original, "user.xdg.tags", "linked"));
            QCOMPARE(::link(encoded.constData(), QFile::encodeName(dir + QStringLiteral("/second name")).constData()), 0);
            names.append(QStringLiteral("second name"));
        } else if (kind == QLatin1String("read-only file")) {
            QVERIFY(::chmod(encoded.constData(), 0444) == 0);
        } else if (kind == QLatin1String("read-only directory")) {
            QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0555) == 0);
        }
        {
            // Declared before the replacement and so destroyed after it: opening, the failed
            // commit and the destructor all run with reduced rights.
            const WithoutFileSystemPrivileges unprivileged;
            FileReplacement replacement(original, FileReplacement::CopyOfOriginal);
            QVERIFY(!replacement.isOpen());
            QVERIFY(replacement.path().isEmpty());
            QVERIFY2(replacement.status().code() == code, qPrintable(replacement.errorString()));
            QVERIFY(!replacement.errorString().isEmpty());
            QVERIFY(!replacement.commit());
        }
        if (kind == QLatin1String("hard links")) {
            QCOMPARE(fileBytes(dir + QStringLiteral("/second name")), QByteArray("old bytes\n"));
            QCOMPARE(attribute(original, "user.xdg.tags"), QByteArray("linked"));
            QCOMPARE(statOf(original).st_nlink, nlink_t(2));
        }
        // Skips the missing file, the directory and the pipe. Opening a pipe for reading would
        // block without a writer.
        if (S_ISREG(statOf(original).st_mode)) {
            QCOMPARE(fileBytes(original), QByteArray("old bytes\n"));
        }
        QCOMPARE(leftovers(dir, names), QStringList());
        ::chmod(QFile::encodeName(dir).constData(), 0777);
    }

    // Every size limit below the copy's size fails the copy at another offset.
    void sizeLimitAtEveryOffsetLeavesTheOriginal()
    {
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i) {
            bytes.append(char('a' + i % 26));
        }
        const QString original = freshOriginal(bytes);
        rlimit saved = {};
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Runs for 0, 97, 194 up to 2910, which is 31 limits, all short of the 3000 bytes to copy.
        for (rlim_t limit = 0; limit < rlim_t(bytes.size()); limit += 97) {
            rlimit limited = saved;
            // Only the soft limit is lowered; an unprivileged process may raise it again up to the
            // hard one.
            limited.rlim_cur = limit;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
            FileReplacement replacement(original, FileReplacement::CopyOfOriginal);
            // The results are saved first and compared after the limit is restored. A failing
            // check returns at once and would otherwise leave the limit on for later tests.
            const WriteStatus status = replacement.status();
            const bool open = replacement.isOpen();
            replacement.discard();
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &saved), 0);
            QVERIFY2(!open, qPrintable(QString::number(limit)));
            QCOMPARE(status.code(), WriteStatus::NoSpace);
            QCOMPARE(fileBytes(original), bytes);
        }
        QCOMPARE(leftovers(QFileInfo(original).path(), {QStringLiteral("original")}), QStringList());
    }

    void fullFileSystem()
    {
        const QString mountPoint = m_dir.filePath(QStringLiteral("tmpfs"));
        QVERIFY(QDir().mkpath(mountPoint));
        if (::mount("tmpfs", QFile::encodeName(mountPoint).constData(), "tmpfs", 0, "size=64k") != 0) {
            QSKIP("cannot mount a small tmpfs here (needs root); the size limit rows cover the copy");
        }
        // Set up only once the mount succeeded, and run on every way out, failed checks included.
        // MNT_DETACH works even while a file there is still open.
        const auto unmount = qScopeGuard([&mountPoint] {
            ::umount2(QFile::encodeName(mountPoint).constData(), MNT_DETACH);
        });
        const QString original = mountPoint + QStringLiteral("/original");
        // 40 KiB of the 64 leave at most 24, too little for a 40 KiB copy or for the 48 KiB
        // written below.
        const QByteArray bytes(40 * 1024, 'x');
        QVERIFY(writeFile(original, bytes));
        // The copy does not fit beside the original.
        {
            FileReplacement replacement(original, FileReplacement::CopyOfOriginal);
            QVERIFY(!replacement.isOpen());
            QCOMPARE(replacement.status().code(), WriteStatus::NoSpace);
        }
        // An empty start fits, the new content does not.
        {
            FileReplacement replacement(original);
            QVERIFY(replacement.isOpen());
            QVERIFY(!replaceWith(replacement, QByteArray(48 * 1024, 'y')));
        }
        QCOMPARE(fileBytes(original), bytes);
        QCOMPARE(leftovers(mountPoint, {QStringLiteral("original")}), QStringList());
    }

    void replacedMeanwhileIsNotOverwritten()
    {
        const QString original = freshOriginal();
        FileReplacement replacement(original);
        QVERIFY(replaceWith(replacement, "ours\n"));
        const QString theirs = QFileInfo(original).path() + QStringLiteral("/theirs");
        QVERIFY(writeFile(theirs, "theirs\n"));
        // QFile::rename() does not overwrite, so with the original in place the first call fails
        // and the second half removes it and moves theirs in.
        QVERIFY(QFile::rename(theirs, original) || (QFile::remove(original) && QFile::rename(theirs, original)));
        QVERIFY(!replacement.commit());
        QCOMPARE(replacement.status().code(), WriteStatus::Failed);
        QCOMPARE(fileBytes(original), QByteArray("theirs\n"));
        QCOMPARE(leftovers(QFileInfo(original).path(), {QStringLiteral("original")}), QStringList());
    }

    void lockFollowsTheFileThePathNames()
    {
        const QString original = freshOriginal();
        // Opened before the lock is taken, so that only the commit has to wait for it.
        FileReplacement replacement(original);
        {
            FileLock first(original);
            QVERIFY(first.isLocked());
            // The short wait keeps the test from hanging on a lock that the same thread holds.
            FileLock second(original, 50);
            QVERIFY(!second.isLocked());
            QCOMPARE(second.systemError(), EWOULDBLOCK);
            // A commit waits for the lock: it would not get it here.
        }
        // Once the path names a new file, that file is free to lock.
        QVERIFY(replaceWith(replacement, "new\n"));
        QVERIFY2(replacement.commit(), qPrintable(replacement.errorString()));
        // The lock goes with the file, not the name: after the commit the path leads to a new
        // inode that must not still be locked.
        FileLock third(original, 50);
        QVERIFY(third.isLocked());
    }
};

// Starts without a display. QTest runs the slots in the order they are declared, after
// initTestCase().
QTEST_GUILESS_MAIN(FileReplacementTest)

#include "filereplacementtest.moc"
