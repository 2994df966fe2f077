// Worker threads with a collection each, as an indexer runs them, extracting
// and writing through the shipped plug-ins and helpers at the same time. Run
// under ThreadSanitizer too, where a data race fails the test.
#include "orderedpool.h"

#include <velmora/extraction.h>
#include <velmora/mimeutils.h>
#include <velmora/writing.h>

#include <QCoreApplication>
#include <QDir>
#include <QMimeDatabase>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

using namespace Velmora;

namespace
{
constexpr int ThreadCount = 8;
constexpr int FreshRounds = 100;
// The argument that makes this program run one round of freshProcessRound() instead of the tests.
const char FreshRoundArgument[] = "--fresh-round";

// Each value as a caller prints it.
QStringList printedValues(const PropertyValueMap &properties)
{
    QStringList values;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        values.append(PropertyInfo(it.key()).name() + QLatin1Char('=') + QLatin1String(it.value().typeName())
                      + QLatin1Char(':') + it.value().toString());
    }
    return values;
}

// Everything an extraction reports, comparable. A date can be valid and equal
// to the right one and still print as nothing: the values printed on the
// extracting thread, as an indexer stores them, are compared too.
struct Snapshot {
    PropertyValueMap properties;
    QStringList printed;
    QString text;
    QList<Type::Type> types;
    QMap<EmbeddedImageData::ImageType, QByteArray> images;

    bool operator==(const Snapshot &other) const
    {
        return properties == other.properties && printed == other.printed && text == other.text && types == other.types
            && images == other.images;
    }
};

QString describe(const Snapshot &snapshot)
{
    QStringList parts = snapshot.printed;
    parts.append(QStringLiteral("%1 types, %2 images, %3 characters of text")
                     .arg(snapshot.types.size())
                     .arg(snapshot.images.size())
                     .arg(snapshot.text.size()));
    return parts.join(QStringLiteral("; "));
}

// A mixed set: every in-process plug-in, damaged files among them, and both helpers.
QStringList fixtures()
{
    const QDir data(QStringLiteral(VELMORA_DATA_DIR));
    QStringList files;
    for (const char *kind : {"audio", "image", "text", "po", "office", "epub"}) {
        const QFileInfoList entries = QDir(data.filePath(QLatin1String(kind))).entryInfoList(QDir::Files, QDir::Name);
        for (const QFileInfo &entry : entries) {
            if (!QStringList{QStringLiteral("sh"), QStringLiteral("cpp"), QStringLiteral("py")}.contains(entry.suffix())) {
                files.append(entry.filePath());
            }
        }
    }
#ifndef __SANITIZE_THREAD__
    // Not under ThreadSanitizer: QProcess starts helpers with a raw clone() that the
    // sanitizer does not see, and the child can hang on a lock of the sanitizer's
    // that another thread held. The normal and address-sanitized runs cover them.
    // The video files are read by both video helpers: MediaInfoLib's and FFmpeg's.
    for (const char *file :
         {"pdf/doc.pdf", "pdf/utc.pdf", "video/sample.mp4", "video/sample.mkv", "video/sample.avi"}) {
        files.append(data.filePath(QLatin1String(file)));
    }
#endif
    return files;
}

// Documents, catalogues and photos that carry dates.
QStringList datedFixtures()
{
    const QDir data(QStringLiteral(VELMORA_DATA_DIR));
    QStringList files;
    // Those with a zone first: their dates are made without waiting for the
    // local time zone's lock, which would space the threads out.
    for (const char *file :
         {"office/sheet.ods", "image/photo.jpg", "epub/handmade.epub", "image/xmp.jpg", "office/report.docx",
          "image/photo.tif", "office/book.xlsx", "office/slides.odp", "office/deck.pptx", "office/libreoffice.docx",
          "po/de.po", "po/fr.po", "office/text.odt", "epub/book.epub", "image/localtime.jpg", "po/ctime.po"}) {
        files.append(data.filePath(QLatin1String(file)));
    }
    return files;
}

// What one thread with its own collection and MIME database extracts.
class Worker
{
public:
    /// Loads the plug-ins for @p files without extracting anything.
    void prepare(const QStringList &files) const
    {
        for (const QString &path : files) {
            m_collection.fetchExtractors(MimeUtils::strictMimeType(path, m_mimeDatabase).name());
        }
    }

    Snapshot operator()(const QString &path) const
    {
        const QString mimetype = MimeUtils::strictMimeType(path, m_mimeDatabase).name();
        SimpleExtractionResult result(path, mimetype, ExtractionResult::ExtractEverything);
        for (Extractor *extractor : m_collection.fetchExtractors(mimetype)) {
            extractor->extract(&result);
        }
        return {result.properties(), printedValues(result.properties()), result.text(), result.types(),
                result.imageData()};
    }

private:
    ExtractorCollection m_collection;
    QMimeDatabase m_mimeDatabase;
};

// Lets threads start together, so that their first fetches, which load the
// plug-ins, overlap.
class StartLine
{
public:
    explicit StartLine(int count)
        : m_waiting(count)
    {
    }

    void arriveAndWait()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (--m_waiting == 0) {
            m_allThere.notify_all();
        }
        m_allThere.wait(lock, [this] { return m_waiting == 0; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_allThere;
    int m_waiting;
};
}

class ConcurrentExtractionTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void threadsWithACollectionEachGetTheSerialResults();
    void orderedPoolDeliversSerialResultsInOrder();
    void threadsWriteTheirOwnFilesAtOnce();
    void firstDatesOfFreshProcessesAreTheSerialOnes();

private:
    void compareWithSerial(const QString &what, int index, const Snapshot &snapshot);

    QStringList m_files;
    std::vector<Snapshot> m_serial;
};

void ConcurrentExtractionTest::initTestCase()
{
    m_files = fixtures();
    QVERIFY(m_files.size() > 40);
    for (const QString &file : qAsConst(m_files)) {
        QVERIFY2(QFileInfo(file).isReadable(), qPrintable(file));
    }
}

void ConcurrentExtractionTest::compareWithSerial(const QString &what, int index, const Snapshot &snapshot)
{
    const Snapshot &serial = m_serial.at(size_t(index));
    QVERIFY2(snapshot == serial, qPrintable(QStringLiteral("%1, %2:\n  got      %3\n  expected %4")
                                                 .arg(what, m_files.at(index), describe(snapshot), describe(serial))));
}

// Nothing is loaded before the threads start: the plug-ins' first loading and
// construction overlap with other threads' extraction. Each thread walks the
// whole set from its own starting point, so different plug-ins run at once.
void ConcurrentExtractionTest::threadsWithACollectionEachGetTheSerialResults()
{
    const int count = m_files.size();
    std::vector<std::vector<Snapshot>> results(ThreadCount, std::vector<Snapshot>(size_t(count)));
    StartLine startLine(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            const Worker worker;
            startLine.arriveAndWait();
            for (int i = 0; i < count; ++i) {
                const int index = (i + t * count / ThreadCount) % count;
                results[size_t(t)][size_t(index)] = worker(m_files.at(index));
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }

    const Worker serial;
    for (const QString &file : qAsConst(m_files)) {
        m_serial.push_back(serial(file));
    }
    // Every fixture but the empty text is recognised, the helpers' files included.
    for (int i = 0; i < count; ++i) {
        QVERIFY2(!m_serial[size_t(i)].types.isEmpty() || m_files.at(i).endsWith(QLatin1String("/empty.txt")),
                 qPrintable(m_files.at(i)));
    }
    for (int t = 0; t < ThreadCount; ++t) {
        for (int i = 0; i < count; ++i) {
            compareWithSerial(QStringLiteral("thread %1").arg(t), i, results[size_t(t)][size_t(i)]);
            if (QTest::currentTestFailed()) {
                return;
            }
        }
    }
}

// The tool's pool: workers with a collection each, results handed over in input order.
void ConcurrentExtractionTest::orderedPoolDeliversSerialResultsInOrder()
{
    QVERIFY(!m_serial.empty());
    // Three times over the set, so that the window of pending results wraps around.
    const int count = 3 * m_files.size();
    QVector<int> order;
    const auto makeWorker = [this] {
        auto worker = std::make_shared<const Worker>();
        return [this, worker](int item) { return (*worker)(m_files.at(item % m_files.size())); };
    };
    runInOrder(count, 6, makeWorker, [&](int item, const Snapshot &snapshot) {
        order.append(item);
        if (!QTest::currentTestFailed())
            compareWithSerial(QStringLiteral("pool"), item % m_files.size(), snapshot);
    });
    QCOMPARE(order.size(), count);
    for (int i = 0; i < count; ++i) {
        QCOMPARE(order.at(i), i);
    }
}

// Writer plug-ins are shared by collections as well; each thread retitles a copy of its own.
void ConcurrentExtractionTest::threadsWriteTheirOwnFilesAtOnce()
{
    const QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QStringList copies;
    for (int t = 0; t < ThreadCount; ++t) {
        copies.append(dir.filePath(QStringLiteral("copy%1.mp3").arg(t)));
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_DATA_DIR "/writing/silence.mp3"), copies.last()));
    }
    StartLine startLine(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            const WriterCollection collection;
            startLine.arriveAndWait();
            WriteData data(copies.at(t), QStringLiteral("audio/mpeg"));
            data.add(Property::Title, QStringLiteral("Take %1").arg(t));
            for (Writer *writer : collection.fetchWriters(QStringLiteral("audio/mpeg"))) {
                writer->write(data);
            }
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    const Worker reader;
    for (int t = 0; t < ThreadCount; ++t) {
        QCOMPARE(reader(copies.at(t)).properties.value(Property::Title).toString(), QStringLiteral("Take %1").arg(t));
    }
}

// What a process sets up when it first makes a date happens once per process:
// each round is a fresh one (freshProcessRound()), enough of them that a race
// there, which shows in a few rounds in a hundred, is seen.
void ConcurrentExtractionTest::firstDatesOfFreshProcessesAreTheSerialOnes()
{
#ifdef __SANITIZE_THREAD__
    // QProcess starts children with a raw clone() that the sanitizer does not see,
    // and what races here is inside Qt, which the sanitizer does not watch.
    QSKIP("Fresh processes are started in the other builds");
#endif
    // LeakSanitizer's exit-time scan now and then crashes its own tracer in a
    // process whose threads have just ended; a hundred short rounds make that
    // likely. The rounds look at dates, and this process's own leak check
    // covers the same extractions, so the rounds leave leaks unchecked.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QString sanitizerOptions = environment.value(QStringLiteral("ASAN_OPTIONS"));
    if (!sanitizerOptions.isEmpty()) {
        sanitizerOptions += QLatin1Char(':');
    }
    environment.insert(QStringLiteral("ASAN_OPTIONS"), sanitizerOptions + QLatin1String("detect_leaks=0"));
    for (int round = 0; round < FreshRounds; ++round) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(), {QLatin1String(FreshRoundArgument)});
        QVERIFY(process.waitForFinished(120000));
        QVERIFY2(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0,
                 qPrintable(QStringLiteral("round %1 of %2: %3")
                                .arg(round + 1)
                                .arg(FreshRounds)
                                .arg(QString::fromLocal8Bit(process.readAllStandardError()))));
    }
}

// A round in a process of its own: the plug-ins loaded but no date made yet,
// every thread reads and prints the same dated files in the same order from the
// same moment, then a serial pass reads them again. What the process sets up
// for its first dates is set up by several threads at once.
// The exit status is 1 when some thread's result differs from the serial one.
int freshProcessRound()
{
    const QStringList files = datedFixtures();
    const int count = files.size();
    std::vector<std::vector<Snapshot>> results(ThreadCount, std::vector<Snapshot>(size_t(count)));
    // Threads spinning at the start are let go within a few nanoseconds of each
    // other; waking them one by one would spread them out.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&, t] {
            const Worker worker;
            worker.prepare(files);
            ++ready;
            while (!go) { }
            for (int i = 0; i < count; ++i) {
                results[size_t(t)][size_t(i)] = worker(files.at(i));
            }
        });
    }
    while (ready < ThreadCount) {
        std::this_thread::yield();
    }
    go = true;
    for (std::thread &thread : threads) {
        thread.join();
    }
    const Worker serial;
    int status = 0;
    for (int i = 0; i < count; ++i) {
        const Snapshot expected = serial(files.at(i));
        for (int t = 0; t < ThreadCount; ++t) {
            if (!(results[size_t(t)][size_t(i)] == expected)) {
                std::fprintf(stderr, "thread %d, %s:\n  got      %s\n  expected %s\n", t, qPrintable(files.at(i)),
                             qPrintable(describe(results[size_t(t)][size_t(i)])), qPrintable(describe(expected)));
                status = 1;
            }
        }
    }
    return status;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 2 && std::strcmp(argv[1], FreshRoundArgument) == 0) {
        return freshProcessRound();
    }
    ConcurrentExtractionTest test;
    const int status = QTest::qExec(&test, argc, argv);
#ifdef __SANITIZE_THREAD__
    // Every race has been reported by now (the sanitizer stops at the first). The
    // teardown of Qt and the plug-ins, which the other builds cover, is skipped:
    // under the sanitizer it once overflowed the stack inside the sanitizer itself.
    std::fflush(nullptr);
    std::_Exit(status);
#endif
    return status;
}
#include "concurrentextractiontest.moc"
