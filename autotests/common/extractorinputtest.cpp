#include "extractorinput_p.h"

#include "messagecapture.h"
#include "withoutfilesystemprivileges.h"

#include <velmora/extraction.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace Velmora;

namespace
{
const char *const TooLarge = "The sample is too large to read";
const char *const Unreadable = "Cannot read the sample";
constexpr qint64 Budget = 8;

enum Kind { Regular, Locked, Directory, Fifo, Missing };
}

class ExtractorInputTest : public QObject
{
    Q_OBJECT

private:
    // A file of @p kind named "input" in @p dir, holding @p bytes where it holds any.
    // The folder is open to all, so that the file's own mode decides for the reader.
    static QString make(const QTemporaryDir &dir, Kind kind, const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("input"));
        const QByteArray name = QFile::encodeName(path);
        if (chmod(QFile::encodeName(dir.path()).constData(), 0755) != 0) {
            return QString();
        }
        switch (kind) {
        case Regular:
        case Locked: {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
                return QString();
            }
            file.close();
            return kind == Locked && chmod(name.constData(), 0) != 0 ? QString() : path;
        }
        case Directory:
            return QDir(dir.path()).mkdir(QStringLiteral("input")) ? path : QString();
        case Fifo:
            return mkfifo(name.constData(), 0600) == 0 ? path : QString();
        case Missing:
            return path;
        }
        return QString();
    }

private Q_SLOTS:
    // What read() gives for each kind of input, and the one warning it records and
    // logs: none where the library speaks for it (no regular file), else the reason.
    void testRead_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("read");
        QTest::addColumn<QString>("warning");
        const QByteArray null;
        QTest::newRow("within the budget")
            << int(Regular) << QByteArray("8 bytes!") << QByteArray("8 bytes!") << QString();
        QTest::newRow("empty: read, no warning") << int(Regular) << QByteArray("") << QByteArray("") << QString();
        QTest::newRow("a byte past the budget")
            << int(Regular) << QByteArray("9 bytes!!") << null << QString::fromLatin1(TooLarge);
        QTest::newRow("no right to read it")
            << int(Locked) << QByteArray("secret") << null << QString::fromLatin1(Unreadable);
        QTest::newRow("a directory") << int(Directory) << QByteArray() << null << QString();
        QTest::newRow("a FIFO nobody writes to, not waited for") << int(Fifo) << QByteArray() << null << QString();
        QTest::newRow("a missing file") << int(Missing) << QByteArray() << null << QString();
    }

    void testRead()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, read);
        QFETCH(QString, warning);
        const QTemporaryDir dir;
        const QString path = make(dir, Kind(kind), bytes);
        QVERIFY(!path.isEmpty());
        SimpleExtractionResult result(path, QStringLiteral("text/x-sample"), ExtractionResult::ExtractMetaData);
        const MessageCapture capture;
        const WithoutFileSystemPrivileges unprivileged;
        const QByteArray got = ExtractorInput::read(&result, Budget, TooLarge, Unreadable);
        QCOMPARE(got, read);
        QCOMPARE(got.isNull(), read.isNull());
        const QStringList expected = warning.isEmpty() ? QStringList() : QStringList{warning};
        QCOMPARE(result.warnings(), expected);
        // The log line names the file, so that the tool can tell whose it is.
        const QStringList logged =
            warning.isEmpty() ? QStringList() : QStringList{warning + QStringLiteral(" \"%1\"").arg(path)};
        QCOMPARE(capture.velmora(QtWarningMsg), logged);
    }
};

QTEST_GUILESS_MAIN(ExtractorInputTest)
#include "extractorinputtest.moc"
