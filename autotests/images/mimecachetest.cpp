// The library's own matching of the MIME cache must give what QMimeDatabase
// gives, for the same data and the same names: it only exists to run without
// the database's lock. Run on the installed database, and (with
// VELMORA_TEST_MIME_PATTERNS naming a package file) on a database of crafted
// file-name patterns compiled for the run. Damaged caches, crafted here, must
// be refused by it and kept from QMimeDatabase.
#include "mime/mimecache_p.h"

#include <velmora/mimeutils.h>

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cstdio>

using Velmora::MimeCache;

namespace
{
/**
 * A cache in the binary format, built word by word: a header whose lists are
 * empty but for one magic rule ("AB" at offset 0 means text/x-crafted) and one
 * suffix ("*.cr"), which the damages below then bend.
 */
struct CraftedCache {
    QByteArray bytes;

    quint32 offset() const
    {
        return quint32(bytes.size());
    }
    quint32 append(const QByteArray &data)
    {
        const quint32 at = offset();
        bytes += data;
        return at;
    }
    quint32 words(std::initializer_list<quint32> values)
    {
        const quint32 at = offset();
        for (quint32 value : values) {
            char word[4];
            qToBigEndian(value, word);
            bytes.append(word, 4);
        }
        return at;
    }
    void setWord(quint32 at, quint32 value)
    {
        qToBigEndian(value, bytes.data() + at);
    }

    // Positions of what the damages change.
    quint32 aliasListField = 4;
    quint32 magicListField = 24;
    quint32 matchlet = 0;
    quint32 suffixNode = 0;
    quint32 match = 0;
    quint32 typeName = 0;

    CraftedCache()
    {
        words({0x00010002u, 0, 0, 0, 0, 0, 0, 0, 0, 0});
        const quint32 empty = words({0});
        for (quint32 field : {4u, 8u, 12u, 20u, 28u, 32u, 36u}) {
            setWord(field, empty);
        }
        typeName = append(QByteArray("text/x-crafted", 15));
        const quint32 value = append(QByteArray("AB\0\0", 4));
        // The reversed suffix "rc.": three nested nodes, then a leaf.
        const quint32 leaf = words({0, typeName, 50});
        const quint32 dot = words({'.', 1, leaf});
        const quint32 c = words({'c', 1, dot});
        suffixNode = words({'r', 1, c});
        setWord(16, words({1, suffixNode}));
        matchlet = words({0, 1, 1, 2, value, 0, 0, 0});
        match = words({50, typeName, 1, matchlet});
        setWord(magicListField, words({1, 2, match}));
    }
};

QByteArray soundCache()
{
    return CraftedCache().bytes;
}

// Two rules that both match any "A" and list each other as children: walked
// naively, a lookup takes 2 to the power of the nesting depth steps.
QByteArray loopingRules()
{
    CraftedCache cache;
    const quint32 value = cache.append(QByteArray("A\0\0\0", 4));
    const quint32 first = cache.offset();
    cache.words({0, 1, 1, 1, value, 0, 2, first});
    cache.words({0, 1, 1, 1, value, 0, 2, first});
    const quint32 match = cache.words({50, cache.typeName, 2, first});
    cache.setWord(cache.magicListField, cache.words({1, 1, match}));
    return cache.bytes;
}

QByteArray truncated()
{
    return soundCache().left(60);
}

// Two thirds of a real database: Qt read past the end on some lookups and crashed.
QByteArray installedCutShort()
{
    QFile installed(QStringLiteral("/usr/share/mime/mime.cache"));
    return installed.open(QIODevice::ReadOnly) ? installed.read(installed.size() * 2 / 3) : QByteArray();
}

QByteArray aliasListOutside()
{
    CraftedCache cache;
    cache.setWord(cache.aliasListField, cache.offset() + 400);
    return cache.bytes;
}

// The last bytes of the file, without the zero that ends a string.
QByteArray unterminatedTypeName()
{
    CraftedCache cache;
    cache.setWord(cache.match + 4, cache.append("text/x-unending"));
    return cache.bytes;
}

QByteArray valueOutside()
{
    CraftedCache cache;
    cache.setWord(cache.matchlet + 16, cache.offset() - 1);
    return cache.bytes;
}

QByteArray suffixNodeItsOwnChild()
{
    CraftedCache cache;
    cache.setWord(cache.suffixNode + 8, cache.suffixNode);
    return cache.bytes;
}

QByteArray rulesNestedTooDeep()
{
    CraftedCache cache;
    const quint32 value = cache.append(QByteArray("A\0\0\0", 4));
    quint32 child = 0;
    quint32 children = 0;
    for (int depth = 0; depth < 40; ++depth) {
        child = cache.words({0, 1, 1, 1, value, 0, children, child});
        children = 1;
    }
    const quint32 match = cache.words({50, cache.typeName, 1, child});
    cache.setWord(cache.magicListField, cache.words({1, 2, match}));
    return cache.bytes;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}
}

class MimeCacheTest : public QObject
{
    Q_OBJECT

private:
    QMimeDatabase m_db;

    QString ours(const QByteArray &data) const
    {
        return m_db.mimeTypeForName(MimeCache::instance()->typeNameForData(data)).name();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (!MimeCache::instance()) {
            QSKIP("no single binary MIME cache here: QMimeDatabase decides alone");
        }
    }

    void namesAgreeWithTheDatabase_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *name : {"foo.bar", "FOO.BAR", "x.bar", "foo.Qux", "foo.qux", "a.Qux", "a.QUX", "a.Zap", "A.ZAP",
                                 "zz1.bar", "zz1.txt", "pre.bar", "prefix.txt", "pre", "a.tie", "Makefile", "makefile.am",
                                 "README", "readme.txt", "CMakeLists.txt", "core", "CORE", "archive.tar.gz", "ld.so.8.gz",
                                 "libfoo.so.1.2", "page.1", "page.0", "x.C", "x.c", ".txt", "Résumé.PDF", "song.MP3"}) {
            QTest::newRow(name) << QStringLiteral("/some/dir/") + QString::fromUtf8(name);
        }
        QTest::newRow("a directory") << QStringLiteral("/some/dir/");
        QTest::newRow("a bare name") << QStringLiteral("notes.txt");
    }

    void namesAgreeWithTheDatabase()
    {
        QFETCH(QString, path);
        QStringList expected;
        for (const QMimeType &type : m_db.mimeTypesForFileName(path)) {
            expected.append(type.name());
        }
        const std::optional<QStringList> names = MimeCache::instance()->typeNamesForFileName(path);
        QVERIFY(names);
        QStringList found;
        for (const QString &name : *names) {
            found.append(m_db.mimeTypeForName(name).name());
        }
        QCOMPARE(found, expected);
    }

    void agreesWithTheDatabase_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("UTF-16 byte-order mark") << QByteArray("\xff\xfe\x41\x00", 4);
        QTest::newRow("a control character among text") << QByteArray("abc\x01" "def");
        QTest::newRow("control character after the first 128 bytes") << QByteArray(128, 'a') + '\x01';
        QTest::newRow("PNG signature") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("PNG signature cut short") << QByteArray("\x89PN");
        QTest::newRow("PDF marker inside its range") << QByteArray("\n\n%PDF-1.4\n");
        QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\0\0\0\0\0", 8);
        QTest::newRow("MPEG audio frame, a masked rule") << QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(400, '\0');
        // A zip entry header (signature, 22 bytes of fields, name and extra lengths), then the name and data.
        QTest::newRow("nested rules: an OpenDocument zip")
            << QByteArray("PK\x03\x04", 4) + QByteArray(22, '\0') + QByteArray("\x08\0\0\0", 4)
                   + QByteArray("mimetypeapplication/vnd.oasis.opendocument.text");
        QTest::newRow("binary noise") << QByteArray("\x07\x80\x00\x13\xfe\x21", 6);
    }

    void agreesWithTheDatabase()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(ours(data), m_db.mimeTypeForData(data).name());
    }

    // Every fixture of the test suite, as the database reads it (its first 16 KiB).
    void agreesOnEveryFixture()
    {
        QDirIterator it(QStringLiteral(VELMORA_DATA_DIR), QDir::Files, QDirIterator::Subdirectories);
        int files = 0;
        while (it.hasNext()) {
            QFile file(it.next());
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray data = file.peek(16384);
            QVERIFY2(ours(data) == m_db.mimeTypeForData(data).name(), qPrintable(file.fileName()));
            ++files;
        }
        QVERIFY(files > 50);
    }

    void theInstalledCacheIsSound()
    {
        QFile installed(QStringLiteral("/usr/share/mime/mime.cache"));
        if (!installed.open(QIODevice::ReadOnly)) {
            QSKIP("no installed MIME cache");
        }
        QVERIFY(MimeCache::fromCache(installed.readAll()));
    }

    void aSoundCraftedCacheMatches()
    {
        const auto cache = MimeCache::fromCache(soundCache());
        QVERIFY(cache);
        QCOMPARE(cache->typeNameForData("ABC"), QStringLiteral("text/x-crafted"));
        QCOMPARE(cache->typeNameForData("BA"), QStringLiteral("text/plain"));
        QCOMPARE(cache->typeNamesForFileName(QStringLiteral("/x/song.cr")),
                 QStringList{QStringLiteral("text/x-crafted")});
        QCOMPARE(cache->typeNamesForFileName(QStringLiteral("/x/song.rc")), QStringList());
    }

    void damagedCaches_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::newRow("matchlets that list each other as children") << loopingRules();
        QTest::newRow("cut short") << truncated();
        QTest::newRow("an alias list beyond the end") << aliasListOutside();
        QTest::newRow("a type name that runs to the end unterminated") << unterminatedTypeName();
        QTest::newRow("a matchlet value running past the end") << valueOutside();
        QTest::newRow("a suffix node that is its own child") << suffixNodeItsOwnChild();
        QTest::newRow("rules nested deeper than any database") << rulesNestedTooDeep();
    }

    void damagedCaches()
    {
        QFETCH(QByteArray, cache);
        QVERIFY(!MimeCache::fromCache(cache));
    }

    // The whole lookup, in a process of its own whose only database directory,
    // or first of two, holds the damaged cache: before, Qt crashed on the bad
    // offsets and the looping rules hung the lookup.
    void damagedCachesNeitherCrashNorHangLookups_data()
    {
        QTest::addColumn<QByteArray>("cache");
        QTest::addColumn<bool>("withInstalledDatabase");
        QTest::newRow("looping rules, sole directory") << loopingRules() << false;
        QTest::newRow("looping rules, before the installed database") << loopingRules() << true;
        QTest::newRow("cut short, before the installed database") << truncated() << true;
        QTest::newRow("the installed one cut short, before it") << installedCutShort() << true;
        QTest::newRow("alias list outside, before the installed database") << aliasListOutside() << true;
        QTest::newRow("value outside, sole directory") << valueOutside() << false;
    }

    void damagedCachesNeitherCrashNorHangLookups()
    {
        QFETCH(QByteArray, cache);
        QFETCH(bool, withInstalledDatabase);
        if (cache.isEmpty()
            || (withInstalledDatabase && !QFile::exists(QStringLiteral("/usr/share/mime/mime.cache")))) {
            QSKIP("no installed MIME cache");
        }
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath(QStringLiteral("home/mime/mime.cache")), cache));
        const QString file = dir.filePath(QStringLiteral("notes.txt"));
        QVERIFY(writeFile(file, "AAAA plain words\n"));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("home")));
        env.insert(QStringLiteral("XDG_DATA_DIRS"),
                   withInstalledDatabase ? QStringLiteral("/usr/share") : dir.filePath(QStringLiteral("none")));
        env.remove(QStringLiteral("QT_NO_MIME_CACHE"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--strict-type"), file, QStringLiteral(VELMORA_DATA_DIR "/mime/patterns.xml")});
        QVERIFY(child.waitForFinished(120000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(child.readAllStandardError().contains("Ignoring a damaged MIME cache"), "no warning");
        if (withInstalledDatabase) {
            QCOMPARE(child.readAllStandardOutput(), QByteArray("text/plain\napplication/xml\n"));
        }
    }
};

// A crafted database replaces the installed one before Qt first looks for it.
int main(int argc, char **argv)
{
    if (argc >= 3 && qstrcmp(argv[1], "--strict-type") == 0) {
        QCoreApplication app(argc, argv);
        const QMimeDatabase db;
        for (int i = 2; i < argc; ++i) {
            printf("%s\n", qPrintable(Velmora::MimeUtils::strictMimeType(QString::fromLocal8Bit(argv[i]), db).name()));
        }
        return 0;
    }
    const QByteArray patterns = qgetenv("VELMORA_TEST_MIME_PATTERNS");
    QTemporaryDir data;
    if (!patterns.isEmpty()) {
        const QString packages = data.filePath(QStringLiteral("share/mime/packages"));
        if (!QDir().mkpath(packages) || !QFile::copy(QFile::decodeName(patterns), packages + QLatin1String("/patterns.xml"))
            || QProcess::execute(QStringLiteral("update-mime-database"), {data.filePath(QStringLiteral("share/mime"))}) != 0) {
            qCritical("cannot compile %s", patterns.constData());
            return 1;
        }
        qputenv("XDG_DATA_DIRS", QFile::encodeName(data.filePath(QStringLiteral("share"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(data.filePath(QStringLiteral("home"))));
    }
    QCoreApplication app(argc, argv);
    MimeCacheTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "mimecachetest.moc"
