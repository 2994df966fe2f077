/*
 * Tests the reading of extended attributes by handing readValue() and queryNames() a replaceable
 * fetch function, so that a test decides what happens between two calls. One kind of fetch wraps
 * platformGet() or platformList() on a real file, alters that file after the first call and still
 * passes on that call's own result and errno. The other kind touches no file and answers with
 * fixed sizes and errno values. init() and cleanup() give each test row a fresh file, whose path
 * the fetches reach through the members.
 */
#include "attrtools.h"

#include "usermetadata/xattr_p.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using Velmora::UserMetaData;
namespace Xattr = Velmora::Xattr;

// Needed so that listTooLarge() can keep this flag type in its data table and fetch it again.
Q_DECLARE_METATYPE(UserMetaData::Attributes)

// The races between a size probe and the fetch that follows it, staged: the
// fetch probes the real file, then another process (setfattr) changes it
// before the real fetch runs, so the system itself answers "buffer too
// small" or "no such attribute".
class XattrTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_path;
    // The path of m_path in file system encoding: the platform calls take bytes, AttrTools takes
    // the QString. init() sets both, and they must name the same file.
    QByteArray m_encodedPath;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        if (!AttrTools::available()) {
            // A skip in initTestCase() makes QTest skip the whole class instead of reporting
            // failures.
            QSKIP("getfattr and setfattr (Debian package attr) are not installed");
        }
        if (!AttrTools::userAttributesSupported(m_dir.path())) {
            QSKIP("the temporary directory's file system does not support user extended attributes");
        }
    }

    void init()
    {
        m_path = m_dir.filePath(QStringLiteral("file"));
        QFile file(m_path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        m_encodedPath = QFile::encodeName(m_path);
    }

    void cleanup()
    {
        // Attributes go with the file, so nothing set for one row reaches the next.
        QFile::remove(m_path);
    }

    void valueChangedAfterProbe_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("readable");

        const QByteArray large = QByteArray("grown ") + QByteArray(4000, 'g');
        QTest::newRow("grew far past the probed size") << QByteArray("tiny") << large << QString::fromLatin1(large) << true;
        // The smallest growth that a buffer of exactly the probed 4 bytes must refuse.
        QTest::newRow("grew by one byte") << QByteArray("tiny") << QByteArray("tiny!") << QStringLiteral("tiny!") << true;
        QTest::newRow("shrank") << QByteArray("rather long") << QByteArray("short") << QStringLiteral("short") << true;
        // An empty "after" stands for removal, not for an empty value; the fetch below runs
        // setfattr -x for it.
        QTest::newRow("vanished") << QByteArray("here") << QByteArray() << QString() << false;
    }

    void valueChangedAfterProbe()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        QFETCH(QString, expected);
        QFETCH(bool, readable);

        const QString name = QStringLiteral("user.xdg.comment");
        QVERIFY(AttrTools::set(m_path, name, before));
        int calls = 0;
        int rangeErrors = 0;
        const QByteArray encodedName = name.toUtf8();
        const Xattr::Fetch fetch = [&](char *buffer, qint64 size) {
            const qint64 result = Xattr::platformGet(m_encodedPath, encodedName, buffer, size);
            const int code = errno;
            // The first call is taken to be the size probe, so the change lands after its result
            // is known and before the next call. Only later calls count as range errors.
            if (++calls == 1) {
                if (after.isEmpty()) {
                    AttrTools::run(QStringLiteral("setfattr"), {QStringLiteral("-x"), name, m_path});
                } else {
                    AttrTools::set(m_path, name, after);
                }
            } else if (result < 0 && code == ERANGE) {
                ++rangeErrors;
            }
            errno = code; // the staging may have run programs since the call
            return result;
        };

        // The non-empty start value shows that the output is overwritten on failure too: the
        // "vanished" row expects an empty string.
        QString value = QStringLiteral("stale");
        int error = 0;
        const qint64 result = Xattr::readValue(fetch, &value, &error);
        QCOMPARE(value, expected);
        if (readable) {
            QCOMPARE(result, qint64(before.size()));
        } else {
            QVERIFY(result < 0);
            QCOMPARE(error, ENODATA);
        }
        // Without this check the growing rows could pass without a retry, for instance if the
        // first buffer had room to spare.
        if (after.size() > before.size()) {
            QVERIFY2(rangeErrors > 0, "the fetch never met a too-small buffer");
        }
    }

    void readGivesUpOnEndlessGrowth()
    {
        int calls = 0;
        const Xattr::Fetch fetch = [&](char *buffer, qint64) -> qint64 {
            ++calls;
            // A null buffer marks the probe, which promises 8 bytes. After that every buffer is
            // refused, whatever its size, so only a limit inside readValue() can end the loop.
            if (!buffer) {
                return 8;
            }
            errno = ERANGE;
            return -1;
        };
        QString value = QStringLiteral("stale");
        QVERIFY(Xattr::readValue(fetch, &value) < 0);
        QCOMPARE(value, QString());
        QVERIFY2(calls < 40, qPrintable(QString::number(calls)));
    }

    void probeOnly()
    {
        QVERIFY(AttrTools::set(m_path, QStringLiteral("user.ox.sized"), "12345"));
        // Without an output pointer the call still returns the size, 5 for "12345".
        QCOMPARE(Xattr::readXattr(m_path, QStringLiteral("user.ox.sized")), qint64(5));
        int error = 0;
        QVERIFY(Xattr::readXattr(m_path, QStringLiteral("user.ox.missing"), nullptr, &error) < 0);
        QCOMPARE(error, ENODATA);
    }

    void listGrewAfterProbe()
    {
        QVERIFY(AttrTools::set(m_path, QStringLiteral("user.xdg.tags"), "t"));
        int calls = 0;
        int rangeErrors = 0;
        const Xattr::Fetch fetch = [&](char *buffer, qint64 size) {
            const qint64 result = Xattr::platformList(m_encodedPath, buffer, size);
            const int code = errno;
            if (++calls == 1) {
                // Enough names that the probed buffer must grow more than once.
                for (int i = 0; i < 40; ++i) {
                    AttrTools::set(m_path, QStringLiteral("user.ox.filler-%1").arg(i), "f");
                }
                // Set after the probe, so finding it proves that a later listing was used. As
                // NUL-terminated names, the list has grown from 14 bytes for user.xdg.tags to at
                // least 741.
                AttrTools::set(m_path, QStringLiteral("user.xdg.comment"), "c");
            } else if (result < 0 && code == ERANGE) {
                ++rangeErrors;
            }
            errno = code; // the staging may have run programs since the call
            return result;
        };
        // Tags are present but not asked for, and a rating is asked for but absent, so only the
        // comment flag may come back.
        const UserMetaData::Attributes mask = UserMetaData::CommentAttribute | UserMetaData::RatingAttribute;
        QCOMPARE(Xattr::queryNames(fetch, mask), UserMetaData::Attributes(UserMetaData::CommentAttribute));
        QVERIFY2(rangeErrors > 0, "the listing never met a too-small buffer");
    }

    void listTooLarge_data()
    {
        QTest::addColumn<int>("probeError");
        QTest::addColumn<int>("fetchError");
        QTest::addColumn<UserMetaData::Attributes>("mask");
        QTest::addColumn<UserMetaData::Attributes>("expected");

        const UserMetaData::Attributes tags(UserMetaData::TagsAttribute);
        const UserMetaData::Attributes all(UserMetaData::AllAttributes);
        const UserMetaData::Attributes none(UserMetaData::NoAttributes);
        // The mask asks for tags alone, yet all attributes are expected: a list too large to read
        // must count as possibly holding anything. Other errors, such as EACCES or EIO, give none.
        QTest::newRow("probe finds the list too large") << E2BIG << 0 << tags << all;
        QTest::newRow("probe fails otherwise") << EACCES << 0 << tags << none;
        QTest::newRow("list grew too large after the probe") << 0 << E2BIG << tags << all;
        QTest::newRow("list keeps outgrowing every buffer") << 0 << ERANGE << tags << all;
        QTest::newRow("listing fails after the probe") << 0 << EIO << tags << none;
    }

    void listTooLarge()
    {
        QFETCH(int, probeError);
        QFETCH(int, fetchError);
        QFETCH(UserMetaData::Attributes, mask);
        QFETCH(UserMetaData::Attributes, expected);

        int calls = 0;
        const Xattr::Fetch fetch = [&](char *buffer, qint64) -> qint64 {
            ++calls;
            // Zero means success. With 0 and ERANGE the probe returns 64 and every later call
            // fails, so queryNames() must stop by itself.
            const int code = buffer ? fetchError : probeError;
            if (code == 0) {
                return 64;
            }
            errno = code;
            return -1;
        };
        QCOMPARE(Xattr::queryNames(fetch, mask), expected);
        QVERIFY2(calls < 40, qPrintable(QString::number(calls)));
    }
};

QTEST_GUILESS_MAIN(XattrTest)
#include "xattrtest.moc"
