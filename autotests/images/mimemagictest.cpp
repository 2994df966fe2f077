// The library's own magic matching must give what QMimeDatabase gives, byte
// for byte of the same data: it only exists to run without the database's lock.
#include "images/mimemagic_p.h"

#include <QDirIterator>
#include <QFile>
#include <QMimeDatabase>
#include <QTest>

using Velmora::MimeMagic;

class MimeMagicTest : public QObject
{
    Q_OBJECT

private:
    QMimeDatabase m_db;

    // Both sides of the comparison pass through the same database: looking the name up again
    // resolves an alias to its main name, and a name the database does not know comes out empty,
    // which fails the comparison.
    QString ours(const QByteArray &data) const
    {
        return m_db.mimeTypeForName(MimeMagic::instance()->typeNameForData(data)).name();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() ends the whole class, so the other tests may use instance()
        // without a null check.
        if (!MimeMagic::instance()) {
            QSKIP("no single binary MIME cache here: QMimeDatabase decides alone");
        }
    }

    void agreesWithTheDatabase_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        // The length is given because the data holds a zero byte, at which a plain literal would
        // be cut to three bytes.
        QTest::newRow("UTF-16 byte-order mark") << QByteArray("\xff\xfe\x41\x00", 4);
        // The literal is split because d, e and f are hexadecimal digits and would otherwise be
        // read as part of the \x01 escape.
        QTest::newRow("a control character among text") << QByteArray("abc\x01" "def");
        QTest::newRow("control character after the first 128 bytes") << QByteArray(128, 'a') + '\x01';
        QTest::newRow("PNG signature") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        QTest::newRow("PNG signature cut short") << QByteArray("\x89PN");
        QTest::newRow("PDF marker inside its range") << QByteArray("\n\n%PDF-1.4\n");
        QTest::newRow("gzip") << QByteArray("\x1f\x8b\x08\0\0\0\0\0", 8);
        QTest::newRow("MPEG audio frame, a masked rule") << QByteArray("\xff\xfb\x90\x64", 4) + QByteArray(400, '\0');
        QTest::newRow("nested rules: an OpenDocument zip")
            << QByteArray("PK\x03\x04\x14\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x08\0\0\0mimetypeapplication/vnd.oasis.opendocument.text", 87);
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
        // A wrong or nearly empty data directory would otherwise pass with little or nothing
        // compared.
        QVERIFY(files > 50);
    }
};

QTEST_GUILESS_MAIN(MimeMagicTest)
#include "mimemagictest.moc"
