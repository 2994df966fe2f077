// The library's own matching of the MIME cache must give what QMimeDatabase
// gives, for the same data and the same names: it only exists to run without
// the database's lock. Run on the installed database, and (with
// VELMORA_TEST_MIME_PATTERNS naming a package file) on a database of crafted
// file-name patterns compiled for the run.
#include "mime/mimecache_p.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using Velmora::MimeCache;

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
};

// A crafted database replaces the installed one before Qt first looks for it.
int main(int argc, char **argv)
{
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
