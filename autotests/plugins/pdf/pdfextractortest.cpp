// The PDF extractor helper, driven one-shot (the request JSON on standard input,
// the answer JSON on standard output), long-lived as the library runs it, and
// through the library's own external extractor.

#include "plugintest.h"

#include "extraction/externalextractor_p.h"
#include "extraction/longlivedhelper_p.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include "shared/helpersandbox/unconfinableprocess.h"

#include <cerrno>

using namespace Velmora;
using namespace PluginTest;

// Runs the PDF helper on fixture files and compares its answers with expected properties and text.
// Requests reach it in three ways: a new process for each request, a pool of long-lived helpers,
// and the library's external extractor, whose results arrive in a result object instead of JSON.
// The extractor and the pool are made once in initTestCase and shared by the later tests, so a
// pooled helper may already have served other files. Damaged, slow, missing and unconfined cases
// check that the helper still ends with a proper answer.
Q_DECLARE_METATYPE(Property::Property)
Q_DECLARE_METATYPE(ExtractionResult::Flags)

namespace
{
// Serves both as the type sent in requests and as the only type the extractor may declare.
const QString Pdf = QStringLiteral("application/pdf");

// Three texts for a document of four pages: the blank page has no entry. The second keeps the line
// break between its two lines, which are ordered by position on the page and not by drawing order.
const QStringList DocPages = {QStringLiteral("Hello from page one"), QStringLiteral("drawn second but higher\ndrawn first but lower"),
                              QStringLiteral("Last page")};

QByteArray requestFor(const QString &path)
{
    return helperRequest(path, Pdf);
}

HelperRun runHelper(const QString &path)
{
    QProcess process;
    // The process is passed in rather than made by the shared function, which lets
    // testSandboxFailure put a different kind of process in its place.
    return PluginTest::runHelper(process, pluginFile(), requestFor(path));
}

// The helper ended on its own and answered with one JSON object.
bool answered(const HelperRun &run, QString *message)
{
    // An answer with status "Error" passes too; only a timeout, a crash or an empty answer fails.
    // Callers that need success check the status themselves.
    if (!run.finished || run.exitStatus != QProcess::NormalExit || run.answer().isEmpty()) {
        *message = QStringLiteral("no answer: %1").arg(QString::fromLocal8Bit(run.standardError));
        return false;
    }
    return true;
}

/**
 * Checks the JSON value the helper gave for @p property against what the
 * in-process extractor reported: nothing for an invalid @p expected; an array of
 * strings for several values; a number for an integer; an ISO 8601 string in the
 * same zone for a date-time; else the same string.
 */
bool checkJsonValue(const QJsonObject &properties, Property::Property property, const QVariant &expected,
                    QString *message)
{
    // The JSON key is the property's own name, so the helper and PropertyInfo must agree on it.
    const QString name = PropertyInfo(property).name();
    const QJsonValue value = properties.value(name);
    bool same = false;
    if (!expected.isValid()) {
        // The key itself must be absent; a null or an empty string under it fails.
        same = !properties.contains(name);
    } else if (expected.userType() == QMetaType::QVariantList) {
        // Order and number both count. The type test above is exact: a QStringList would fall
        // through to the string case, so the rows wrap their lists in QVariantList.
        same = value.toArray().toVariantList() == expected.toList();
    } else if (expected.userType() == QMetaType::Int) {
        same = value.isDouble() && value.toDouble() == expected.toInt();
    } else if (expected.userType() == QMetaType::QDateTime) {
        const QDateTime actual = QDateTime::fromString(value.toString(), Qt::ISODate);
        const QDateTime wanted = expected.toDateTime();
        // Comparing two QDateTime values directly would only compare instants, and 10:30 at +01:00
        // equals 09:30 UTC. Comparing kind of zone, offset, date and time one by one catches a
        // helper that converts the zone.
        same = actual.timeSpec() == wanted.timeSpec() && actual.offsetFromUtc() == wanted.offsetFromUtc()
            && actual.date() == wanted.date() && actual.time() == wanted.time();
    } else {
        // toString() gives an empty string for a value of another type, so the type is checked
        // first.
        same = value.isString() && value.toString() == expected.toString();
    }
    // The value is wrapped in an array for the message because a QJsonDocument holds only an array
    // or an object at its top.
    if (!same) {
        *message = QStringLiteral("%1: got %2").arg(name, QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)));
    }
    return same;
}

}

class PdfExtractorTest : public QObject
{
    Q_OBJECT

private:
    // Set in initTestCase; extract() uses it without a check.
    std::unique_ptr<ExternalExtractor> m_extractor;
    // The helper driven as the library drives it, for its raw answers.
    std::unique_ptr<LongLivedHelperPool> m_helpers;

    static QByteArray servedRequest(const QString &path)
    {
        // Metadata and plain text are both asked for every time, so the answers can be compared
        // with those of a one-shot run. The file's path also goes to the pool as a separate
        // argument beside this request.
        const QJsonObject request{
            {QStringLiteral("path"), path},
            {QStringLiteral("mimetype"), Pdf},
            {QStringLiteral("flags"), QJsonArray{QStringLiteral("metaData"), QStringLiteral("plainText")}}};
        return QJsonDocument(request).toJson(QJsonDocument::Compact);
    }

    // Through the library's external extractor, as the extractor collection runs the helper.
    RecordingResult extract(const QString &path, ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText)
    {
        // The extractor fills the result through a pointer during the call, so the local object
        // can be returned afterwards.
        RecordingResult result(path, Pdf, flags);
        m_extractor->extract(&result);
        return result;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The extractor is given the directory that holds the plugin, while the pool is given the
        // executable itself.
        m_extractor = std::make_unique<ExternalExtractor>(QFileInfo(pluginFile()).path());
        m_helpers = std::make_unique<LongLivedHelperPool>(pluginFile(), true);
    }

    void testMimeTypesAreDeclared()
    {
        QCOMPARE(m_extractor->mimetypes(), QStringList{Pdf});
        const QString main = helperManifest(pluginFile()).value(QStringLiteral("main")).toString();
        // The manifest's program is resolved against the plugin's directory and must be the very
        // file the one-shot tests start; otherwise the library tests would check a different
        // program.
        QCOMPARE(QFileInfo(QFileInfo(pluginFile()).dir(), main), QFileInfo(pluginFile()));
    }

    void testProperties_data()
    {
        // Must come before the rows: it defines the columns that testProperties fetches as file,
        // property and expected.
        addPropertyColumns();

        addPropertyRow("title", "doc.pdf", Property::Title, QVariant(QStringLiteral("A Study in Pages")));
        addPropertyRow("subject", "doc.pdf", Property::Subject, QVariant(QStringLiteral("Page order")));
        // One string in the file becomes two values, without the blanks around them.
        addPropertyRow("comma-separated keywords one by one", "doc.pdf", Property::Keywords,
                       QVariant(QVariantList{QStringLiteral("pdf"), QStringLiteral("poppler")}));
        addPropertyRow("author", "doc.pdf", Property::Author, QVariant(QStringLiteral("Jane Doe")));
        addPropertyRow("creator, then producer", "doc.pdf", Property::Generator,
                       QVariant(QVariantList{QStringLiteral("Velmora fixture script"),
                                             QStringLiteral("GPL Ghostscript 10.00.0")}));
        // 3600 seconds east of UTC; checkJsonValue would reject the same instant written as 09:30
        // UTC.
        addPropertyRow("date keeps its offset", "doc.pdf", Property::CreationDate,
                       QVariant(QDateTime(QDate(2023, 11, 15), QTime(10, 30), Qt::OffsetFromUTC, 3600)));
        // One more than the entries of DocPages.
        addPropertyRow("page count counts blank pages", "doc.pdf", Property::PageCount, QVariant(4));
        // An invalid QVariant stands for a property that must be missing from the answer.
        addPropertyRow("no description", "doc.pdf", Property::Description, QVariant());

        // The expected value depends on the zone of the machine, and so must the answer: it
        // carries no offset.
        addPropertyRow("date without zone is local clock time", "plain.pdf", Property::CreationDate,
                       QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime)));
        addPropertyRow("no author", "plain.pdf", Property::Author, QVariant());
        // A single value is a plain string, not an array of one as might be expected from the
        // two-value row for doc.pdf.
        addPropertyRow("producer alone", "plain.pdf", Property::Generator,
                       QVariant(QStringLiteral("GPL Ghostscript 10.00.0")));
        addPropertyRow("one page", "plain.pdf", Property::PageCount, QVariant(1));
        // UTC and an offset of zero are different kinds of zone to checkJsonValue, so the answer
        // has to end in Z.
        addPropertyRow("Z with a zero offset is UTC", "utc.pdf", Property::CreationDate,
                       QVariant(QDateTime(QDate(2020, 2, 29), QTime(23, 59, 59), Qt::UTC)));

        addPropertyRow("UTF-16 title without its terminating NUL", "lang.pdf", Property::Title,
                       QVariant(QStringLiteral("Lang")));
        addPropertyRow(
            "keywords split at semicolons and commas", "lang.pdf", Property::Keywords,
            QVariant(QVariantList{QStringLiteral("Sprache"), QStringLiteral("Katalog"), QStringLiteral("Test")}));
        addPropertyRow("language from the catalog in an object stream", "lang.pdf", Property::Language,
                       QVariant(QStringLiteral("de-DE")));
        // Text strings are decoded by the helper itself, in every encoding producers write.
        addPropertyRow("UTF-16LE after its byte order mark", "encodings.pdf", Property::Title,
                       QVariant(QStringLiteral("Liste")));
        // The bullet, the accented letter and the euro sign lie outside ASCII, so reading the
        // bytes as plain ASCII would show here.
        addPropertyRow("PDFDocEncoding", "encodings.pdf", Property::Subject,
                       QVariant(QStringLiteral("\u2022 Caf\u00e9 \u20ac 5")));
        // The odd last byte is dropped and the two keywords before it survive.
        addPropertyRow("UTF-16BE ending on a lone byte", "encodings.pdf", Property::Keywords,
                       QVariant(QVariantList{QStringLiteral("A"), QStringLiteral("B")}));
        addPropertyRow("no language in the catalog", "doc.pdf", Property::Language, QVariant());
        addPropertyRow("information read before a repair of the table drops it", "repaired.pdf", Property::Title,
                       QVariant(QStringLiteral("Read before the repair")));

        // What the document information lacks is taken from the XMP packet, and only that.
        addPropertyRow("the information's title wins over the packet's", "xmp.pdf", Property::Title,
                       QVariant(QStringLiteral("Plain")));
        // The winning date has no zone, so it stays local time even though the packet has a date
        // of its own.
        addPropertyRow("the information's date wins over the packet's", "xmp.pdf", Property::CreationDate,
                       QVariant(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59), Qt::LocalTime)));
        addPropertyRow("description of the packet's default language", "xmp.pdf", Property::Description,
                       QVariant(QStringLiteral("Held only in the packet")));
        addPropertyRow("rights of the packet's only language", "xmp.pdf", Property::Copyright,
                       QVariant(QStringLiteral("\u00a9 2024 Jane Doe, some rights reserved")));
        addPropertyRow("usage terms as licence", "xmp.pdf", Property::License, QVariant(QStringLiteral("CC BY 4.0")));
        // Several authors form an array in packet order; swapping them fails the comparison.
        addPropertyRow("authors of the packet, in order", "xmp.pdf", Property::Author,
                       QVariant(QVariantList{QStringLiteral("Jane Doe"), QStringLiteral("John Roe")}));
        addPropertyRow("subjects of the packet as keywords", "xmp.pdf", Property::Keywords,
                       QVariant(QVariantList{QStringLiteral("packets"), QStringLiteral("rights")}));
        addPropertyRow("publisher", "xmp.pdf", Property::Publisher, QVariant(QStringLiteral("Example Press")));
        addPropertyRow("language of the packet", "xmp.pdf", Property::Language, QVariant(QStringLiteral("fr-CA")));
        // The two sources are merged here, with the packet filling the creator's place and the
        // information the producer's: neither replaces the whole property.
        addPropertyRow(
            "creator tool written as an attribute, then the information's producer", "xmp.pdf", Property::Generator,
            QVariant(QVariantList{QStringLiteral("Hand-written packet"), QStringLiteral("GPL Ghostscript 10.00.0")}));
        addPropertyRow("no rights", "doc.pdf", Property::Copyright, QVariant());

        // Expects the title that doc.pdf has, as the document opens without a password being
        // given.
        addPropertyRow("owner password only: title", "restricted.pdf", Property::Title,
                       QVariant(QStringLiteral("A Study in Pages")));
        addPropertyRow("owner password only: page count", "restricted.pdf", Property::PageCount, QVariant(4));
        // testProperties also demands status OK and the type Document for these rows, so a file
        // that needs a password is a document without details, not an error.
        addPropertyRow("user password: no title", "locked.pdf", Property::Title, QVariant());
        addPropertyRow("user password: no page count", "locked.pdf", Property::PageCount, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        QFETCH(int, property);
        QFETCH(QVariant, expected);
        // Each row starts a helper of its own, so no row can be affected by the one before.
        const HelperRun run = runHelper(fixture(file));
        QString message;
        QVERIFY2(answered(run, &message), qPrintable(message));
        QCOMPARE(run.status(), QStringLiteral("OK"));
        // The column holds an int, which is turned back into the enum before the lookup.
        QVERIFY2(checkJsonValue(run.properties(), Property::Property(property), expected, &message),
                 qPrintable(message));
        QCOMPARE(run.properties().value(QStringLiteral("typeInfo")).toString(), QStringLiteral("Document"));
    }

    // The answer carries one text: the pages' texts, separated by a space.
    void testPageText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("pages");
        QTest::newRow("one piece per page with text, lines in reading order") << "doc.pdf" << DocPages;
        QTest::newRow("owner password only: the text is readable") << "restricted.pdf" << DocPages;
        QTest::newRow("user password: no text") << "locked.pdf" << QStringList();
        // The page exists and is simply empty, unlike the locked file above, yet both must give
        // the same answer: no text at all.
        QTest::newRow("a blank page gives no piece") << "utc.pdf" << QStringList();
    }

    void testPageText()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, pages);
        const HelperRun run = runHelper(fixture(file));
        // Without page text the key must be missing. The next check alone would not notice an
        // empty string under it, as a missing value also reads as empty.
        QCOMPARE(run.properties().contains(QStringLiteral("text")), !pages.isEmpty());
        QCOMPARE(run.properties().value(QStringLiteral("text")).toString(), pages.join(QLatin1Char(' ')));
    }

    // The library adds a space after each appended text: its text of the file is
    // the same as when each page was appended on its own.
    void testLibraryText()
    {
        SimpleExtractionResult result(fixture(QStringLiteral("doc.pdf")), Pdf, ExtractionResult::ExtractPlainText);
        m_extractor->extract(&result);
        // Three pages give two spaces from the helper's join and one from the library, the same
        // three that one append per page would give.
        QCOMPARE(result.text(), DocPages.join(QLatin1Char(' ')) + QLatin1Char(' '));
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
        // The number comes out of JSON as a double and is expected as one, where the rows for the
        // helper's own answers use an int.
        QCOMPARE(result.properties().value(Property::PageCount), QVariant(4.0));
    }

    // The manifest asks for the flags: page text is read only when plain text is asked for.
    void testTextOnlyWhenAskedFor_data()
    {
        QTest::addColumn<ExtractionResult::Flags>("flags");
        QTest::addColumn<QStringList>("pieces");
        // The list has a single entry: the library receives all pages as one joined piece.
        const QStringList text{DocPages.join(QLatin1Char(' '))};
        QTest::newRow("metadata only") << ExtractionResult::Flags(ExtractionResult::ExtractMetaData) << QStringList();
        QTest::newRow("text only") << ExtractionResult::Flags(ExtractionResult::ExtractPlainText) << text;
        QTest::newRow("metadata and text")
            << ExtractionResult::Flags(ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText) << text;
        // Asking for nothing still gives the document type, which testTextOnlyWhenAskedFor checks
        // for every row.
        QTest::newRow("nothing") << ExtractionResult::Flags(ExtractionResult::ExtractNothing) << QStringList();
    }

    void testTextOnlyWhenAskedFor()
    {
        QFETCH(ExtractionResult::Flags, flags);
        QFETCH(QStringList, pieces);
        const RecordingResult result = extract(fixture(QStringLiteral("doc.pdf")), flags);
        QCOMPARE(result.pieces, pieces);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Document});
    }

    // The long-lived helper, as the library runs it, answers as a helper run for each file does.
    void testLongLivedAnswersAsOneShot_data()
    {
        QTest::addColumn<QString>("file");
        // Besides ordinary files the list has one that needs a password, one whose table is
        // repaired and one that does not exist, so failures must match between the two ways as
        // well.
        for (const char *file : {"doc.pdf", "plain.pdf", "utc.pdf", "restricted.pdf", "locked.pdf", "lang.pdf",
                                 "xmp.pdf", "encodings.pdf", "repaired.pdf", "missing.pdf"}) {
            QTest::newRow(file) << QString::fromLatin1(file);
        }
    }

    void testLongLivedAnswersAsOneShot()
    {
        QFETCH(QString, file);
        // The pool is shared, so the helper may have served earlier rows; anything it carried over
        // from them would show as a difference from the fresh process.
        const LongLivedHelperReply reply = m_helpers->request(servedRequest(fixture(file)), fixture(file));
        const HelperRun run = runHelper(fixture(file));
        if (file == QLatin1String("missing.pdf")) {
            // Not even handed over: the library cannot open it.
            QCOMPARE(int(reply.outcome), int(LongLivedHelperReply::Outcome::NotOpened));
            // The one-shot helper is given the path and has to report the failure itself.
            QCOMPARE(run.status(), QStringLiteral("Error"));
            return;
        }
        QCOMPARE(int(reply.outcome), int(LongLivedHelperReply::Outcome::Answered));
        // Parsed objects are compared, so the order of keys and the spacing do not matter.
        QCOMPARE(QJsonDocument::fromJson(reply.answer).object(), run.answer());
    }

    // The CPU budget counts per request: a second slow file in the same helper still
    // gets its first pages' text, and a file that exhausts the budget is answered
    // from the CPU limit without spoiling the next file.
    void testLongLivedBudgetPerRequest()
    {
        // The helper's CPU budget ends the slow pages and the endless one, not the host's
        // wait: on a loaded machine those seconds of CPU time take far longer on the clock,
        // so the wait is generous. A helper that ignored its budget still fails the request
        // at its end.
        LongLivedHelperTimeouts patient;
        // Three minutes for each request.
        patient.requestMilliseconds = 180000;
        // If CPU time were added up over the helper's life, the second round would start with the
        // budget already spent and give no text.
        for (int round = 0; round < 2; ++round) {
            const LongLivedHelperReply reply =
                m_helpers->request(servedRequest(fixture(QStringLiteral("slow-pages.pdf"))),
                                   fixture(QStringLiteral("slow-pages.pdf")), patient);
            QCOMPARE(int(reply.outcome), int(LongLivedHelperReply::Outcome::Answered));
            const QJsonObject properties =
                QJsonDocument::fromJson(reply.answer).object().value(QStringLiteral("properties")).toObject();
            // How many pages fit in the budget depends on the machine, so only the start of the
            // text is fixed.
            QVERIFY2(properties.value(QStringLiteral("text")).toString().startsWith(QLatin1String("Page 1")),
                     reply.answer.left(200).constData());
        }
        const LongLivedHelperReply endless =
            m_helpers->request(servedRequest(fixture(QStringLiteral("endless-page.pdf"))),
                               fixture(QStringLiteral("endless-page.pdf")), patient);
        // The page never finishes, so an answer with the title shows that the metadata was stored
        // before the text was begun.
        QCOMPARE(int(endless.outcome), int(LongLivedHelperReply::Outcome::Answered));
        QCOMPARE(QJsonDocument::fromJson(endless.answer)
                     .object()
                     .value(QStringLiteral("properties"))
                     .toObject()
                     .value(QStringLiteral("title"))
                     .toString(),
                 QStringLiteral("Endless page"));
        // Sent with the default timeouts, as this file is quick; the slow requests before it must
        // not have used up anything it needs.
        const LongLivedHelperReply next =
            m_helpers->request(servedRequest(fixture(QStringLiteral("doc.pdf"))), fixture(QStringLiteral("doc.pdf")));
        QCOMPARE(int(next.outcome), int(LongLivedHelperReply::Outcome::Answered));
        // A fresh process gives the reference, so leftovers of the endless file, such as its
        // title, would be noticed.
        QCOMPARE(QJsonDocument::fromJson(next.answer).object(), runHelper(fixture(QStringLiteral("doc.pdf"))).answer());
    }

    void testUnreadableInput_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("garbage") << garbage(4096, 5);
        // Passes a check of the first bytes but has no objects, so the failure comes later than
        // for garbage.
        QTest::newRow("header alone") << QByteArray("%PDF-1.7\n");
    }

    void testUnreadableInput()
    {
        QFETCH(QByteArray, data);
        const ScratchFile scratch(QStringLiteral("input.pdf"), data);
        QVERIFY(scratch.isValid());
        const QString path = scratch.path();
        const HelperRun run = runHelper(path);
        QString message;
        // Ending normally comes first: a crash also gives no properties, but must not pass as a
        // refusal.
        QVERIFY2(answered(run, &message), qPrintable(message));
        QCOMPARE(run.status(), QStringLiteral("Error"));
        QVERIFY(!run.answer().contains(QStringLiteral("properties")));
        const RecordingResult result = extract(path);
        // Through the library the failure leaves nothing behind, not even the document type that a
        // locked file still gets.
        QVERIFY(result.properties().isEmpty() && result.pieces.isEmpty() && result.types().isEmpty());
    }

    void testMissingFile()
    {
        const HelperRun run = runHelper(fixture(QStringLiteral("missing.pdf")));
        QCOMPARE(run.status(), QStringLiteral("Error"));
        // An error answer has no properties key, not an empty object.
        QVERIFY(!run.answer().contains(QStringLiteral("properties")));
    }

    // Poppler rebuilds a damaged cross-reference table; what it recovers is reported.
    void testTruncatedCopiesReturn()
    {
        QTemporaryDir dir;
        const QByteArray original = readFile(fixture(QStringLiteral("doc.pdf")));
        const qsizetype size = original.size();
        // The cuts run from one lost byte at the end, through half of the file, to little more
        // than the header. The cast gives the list one element type.
        for (const qsizetype length : {size - 1, size - 200, size / 2, qsizetype(64)}) {
            const QString path = dir.filePath(QStringLiteral("cut.pdf"));
            QVERIFY(writeFile(path, original.left(length)));
            QString message;
            // Either status will do, since how much can be recovered depends on the cut; the
            // helper only has to end normally with an answer.
            QVERIFY2(answered(runHelper(path), &message), qPrintable(message));
        }
    }

    void testMutatedFixtures()
    {
        QTemporaryDir dir;
        for (const QString &file : {QStringLiteral("doc.pdf"), QStringLiteral("restricted.pdf")}) {
            const QString path = dir.filePath(QStringLiteral("mutated.pdf"));
            // The copies are made from the fixture in memory, so the fixture itself stays
            // untouched.
            const QVector<QByteArray> copies = mutatedCopies(readFile(fixture(file)), 60);
            // Counts from 1, so copy 0 is reported as seed 1; the number in a failure message
            // leads back to the copy.
            for (int seed = 1; seed <= copies.size(); ++seed) {
                QVERIFY(writeFile(path, copies.at(seed - 1)));
                QString message;
                // Damage may or may not make the file unreadable, so the status is left open here
                // as well.
                QVERIFY2(answered(runHelper(path), &message),
                         qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(message)));
            }
        }
    }

    void testFileIsNotWritten()
    {
        // The fixture itself is used and not a copy, so a helper that wrote to it would spoil the
        // other tests too.
        const QString path = fixture(QStringLiteral("restricted.pdf"));
        const QByteArray before = readFile(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        runHelper(path);
        QCOMPARE(readFile(path), before);
        // The time shows a rewrite with the same bytes, which the comparison above would miss. A
        // new QFileInfo is made because an old one may return cached values.
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }

    // Files whose pages inflate to gigabytes of spaces took minutes in process. The
    // helper answers long before the caller's 30 s wait ends, with the metadata and
    // the pages read so far.
    void testSlowDocument_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("pages");
        // The number is the page count the answer must report, not the number of pages whose text
        // is read.
        QTest::newRow("forty slow pages: the text stops between pages") << "slow-pages.pdf" << "Slow pages" << 40;
        QTest::newRow("one endless page: the CPU limit's answer keeps the metadata") << "endless-page.pdf" << "Endless page" << 1;
    }

    void testSlowDocument()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(int, pages);
        // Uses a new process and the ordinary wait, unlike the pooled test, which allows three
        // minutes.
        const HelperRun run = runHelper(fixture(file));
        QString message;
        QVERIFY2(answered(run, &message), qPrintable(message));
        QCOMPARE(run.status(), QStringLiteral("OK"));
        const QJsonObject properties = run.properties();
        QCOMPARE(properties.value(QStringLiteral("title")).toString(), title);
        QCOMPARE(properties.value(QStringLiteral("author")).toString(), QStringLiteral("Jane Doe"));
        // The full count is reported although the text stops early.
        QCOMPARE(properties.value(QStringLiteral("pageCount")).toInt(), pages);
        // Whatever text there is holds whole pages, from the first on, and not all of them.
        const QString text = properties.value(QStringLiteral("text")).toString();
        QStringList expected;
        // Adds pages until the joined length reaches that of the text. For "Page 1 Page 2", 13
        // characters, it goes from 0 to 6 to 13 and stops. A text cut inside a page, such as "Page
        // 1 Pag", is overshot to 13 and fails the comparison below; an empty text adds no page and
        // passes.
        for (int page = 1; expected.join(QLatin1Char(' ')).size() < text.size(); ++page) {
            expected.append(QStringLiteral("Page %1").arg(page));
        }
        QCOMPARE(text, expected.join(QLatin1Char(' ')));
        // At most 39 of the 40 slow pages may be there, and for the single endless page there may
        // be no text at all.
        QVERIFY(expected.size() < pages);
    }

    void testSandboxFailure()
    {
        // Without its confinement the helper must not read the file at all.
        UnconfinableProcess process;
        // doc.pdf is readable in the other tests, so an error here can only come from the missing
        // confinement.
        const HelperRun run =
            PluginTest::runHelper(process, pluginFile(), requestFor(fixture(QStringLiteral("doc.pdf"))));
        // The helper has to refuse in an orderly way, with a JSON answer, rather than be killed.
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.status(), QStringLiteral("Error"));
        QVERIFY(run.answer().value(QStringLiteral("error")).toString().contains(QLatin1String("sandbox")));
        QVERIFY(!run.answer().contains(QStringLiteral("properties")));
        // The reason appears twice: in the answer for the library and on standard error for
        // whoever runs the helper by hand.
        QVERIFY2(run.standardError.contains("cannot set up the sandbox"), run.standardError.constData());
    }

    void testRefusedRequests_data()
    {
        QTest::addColumn<QByteArray>("request");
        // Valid JSON with a known type, so only the missing path can be the cause of the refusal.
        QTest::newRow("a request without a path") << QByteArray("{\"mimetype\": \"application/pdf\"}");
        QTest::newRow("a request that is not JSON") << QByteArray("path=/tmp/doc.pdf");
        // Standard input ends at once; the helper must answer instead of waiting for more.
        QTest::newRow("no request at all") << QByteArray();
    }

    void testRefusedRequests()
    {
        QFETCH(QByteArray, request);
        QProcess process;
        const HelperRun run = PluginTest::runHelper(process, pluginFile(), request);
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.status(), QStringLiteral("Error"));
        // The wording is left open, but some explanation has to be given.
        QVERIFY(!run.answer().value(QStringLiteral("error")).toString().isEmpty());
    }
};

// Needs no display: the tests run with a QCoreApplication, which is enough for QProcess.
QTEST_GUILESS_MAIN(PdfExtractorTest)
#include "pdfextractortest.moc"
