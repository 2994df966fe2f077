// The OLE2 extractor helper, as the library runs it (long-lived, through its
// external extractor) and one-shot (the request JSON on standard input).

#include "plugintest.h"

#include "extraction/externalextractor_p.h"
#include "extraction/longlivedhelper_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include "shared/helpersandbox/unconfinableprocess.h"

using namespace Velmora;
using namespace PluginTest;

Q_DECLARE_METATYPE(ExtractionResult::Flags)

namespace
{
const QString Word = QStringLiteral("application/msword");
const QString Storage = QStringLiteral("application/x-ole-storage");

QString mimeTypeOf(const QString &name)
{
    static const QList<QPair<QString, QString>> types = {
        {QStringLiteral(".xls"), QStringLiteral("application/vnd.ms-excel")},
        {QStringLiteral(".ppt"), QStringLiteral("application/vnd.ms-powerpoint")},
        {QStringLiteral(".vsd"), QStringLiteral("application/vnd.visio")},
        {QStringLiteral(".dot"), QStringLiteral("application/msword-template")},
        // No type of its own in the MIME database: typed by its content.
        {QStringLiteral(".msg"), Storage},
    };
    for (const auto &type : types) {
        if (name.endsWith(type.first)) {
            return type.second;
        }
    }
    return Word;
}

/**
 * @p properties as an in-process extractor reports them: the helper's numbers and
 * dates come as JSON numbers and strings, its lists as one list; here each value
 * takes its property's declared type, and a list's members become values of their own.
 */
PropertyValueMap declared(const PropertyValueMap &properties)
{
    PropertyValueMap converted;
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        const QVariantList values =
            it.value().userType() == QMetaType::QVariantList ? it.value().toList() : QVariantList{it.value()};
        for (const QVariant &value : values) {
            switch (int(PropertyInfo(it.key()).valueType())) {
            case QMetaType::Int:
                converted.insert(it.key(), value.toInt());
                break;
            case QMetaType::Double:
                converted.insert(it.key(), value.toDouble());
                break;
            case QMetaType::QDateTime:
                converted.insert(it.key(), QDateTime::fromString(value.toString(), Qt::ISODate));
                break;
            default:
                converted.insert(it.key(), value.toString());
                break;
            }
        }
    }
    return converted;
}

// The helper processes this test has started that are still there.
QSet<QString> helperProcesses()
{
    QSet<QString> found;
    const QString parent = QString::number(QCoreApplication::applicationPid());
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;
        }
        // "pid (name) state ppid ...": the name may hold spaces, the fields after it do not.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(velmora_ole)") && fields.size() > 1 && fields.at(0) != "Z"
            && QString::fromLatin1(fields.at(1)) == parent) {
            found.insert(pid);
        }
    }
    return found;
}

HelperRun runOnce(const QString &path)
{
    QProcess process;
    return PluginTest::runHelper(process, pluginFile(), helperRequest(path, mimeTypeOf(path)));
}
}

class OleExtractorTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ExternalExtractor> m_extractor;
    // The helper driven as the library drives it, for its raw answers.
    std::unique_ptr<LongLivedHelperPool> m_helpers;

    SimpleExtractionResult extract(const QString &path,
                                   ExtractionResult::Flags flags = ExtractionResult::ExtractMetaData)
    {
        SimpleExtractionResult result(path, mimeTypeOf(path), flags);
        m_extractor->extract(&result);
        return result;
    }

    static QByteArray servedRequest(const QString &path)
    {
        const QJsonObject request{
            {QStringLiteral("path"), path},
            {QStringLiteral("mimetype"), mimeTypeOf(path)},
            {QStringLiteral("flags"), QJsonArray{QStringLiteral("metaData"), QStringLiteral("plainText")}}};
        return QJsonDocument(request).toJson(QJsonDocument::Compact);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_extractor = std::make_unique<ExternalExtractor>(QFileInfo(pluginFile()).path());
        m_helpers = std::make_unique<LongLivedHelperPool>(pluginFile(), true);
        QVERIFY(m_extractor->mimetypes().contains(Storage));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("Word: title", "letter.doc", Property::Title, QStringLiteral("Quarterly Letter"));
        row("Word: subject", "letter.doc", Property::Subject, QStringLiteral("Accounts"));
        row("Word: author beyond ASCII", "letter.doc", Property::Author, QStringLiteral("Grete Müller"));
        row("Word: keywords one by one", "letter.doc", Property::Keywords,
            list({QStringLiteral("finance"), QStringLiteral("letters")}));
        row("Word: comments as description", "letter.doc", Property::Description,
            QStringLiteral("Draft for the board"));
        row("Word: creation date in UTC", "letter.doc", Property::CreationDate,
            QDateTime(QDate(2024, 3, 10), QTime(14, 15, 30), Qt::UTC));
        row("Word: pages", "letter.doc", Property::PageCount, 3);
        row("Word: words", "letter.doc", Property::WordCount, 412);
        row("Word: lines", "letter.doc", Property::LineCount, 57);
        row("Word: application as generator", "letter.doc", Property::Generator,
            QStringLiteral("Microsoft Office Word"));
        row("Word: company as publisher", "letter.doc", Property::Publisher, QStringLiteral("Nordlicht GmbH"));
        row("Word: language", "letter.doc", Property::Language, QStringLiteral("de-DE"));

        row("Excel: title", "budget.xls", Property::Title, QStringLiteral("Budget 2024"));
        row("Excel: company", "budget.xls", Property::Publisher, QStringLiteral("Ruiz & Hijos"));
        row("Excel: no pages recorded", "budget.xls", Property::PageCount, QVariant());
        row("PowerPoint: slides as pages", "slides.ppt", Property::PageCount, 12);
        row("PowerPoint: author", "slides.ppt", Property::Author, QStringLiteral("Léa Martin"));
        row("Word template: title", "form.dot", Property::Title, QStringLiteral("Invoice Form"));
        row("Visio: title", "plan.vsd", Property::Title, QStringLiteral("Floor Plan"));
        row("no property sets: no title", "bare.doc", Property::Title, QVariant());
        row("Word by an office suite: title", "prose.doc", Property::Title, QStringLiteral("Harbour Notes"));
        row("Word by an office suite: author", "prose.doc", Property::Author, QStringLiteral("Jörg Petersen"));

        row("message: subject as title", "meeting.msg", Property::Title, QStringLiteral("Harbour meeting"));
        row("message: sender as author", "meeting.msg", Property::Author, QStringLiteral("Jörg Petersen"));
        row("message: sent date as creation date", "meeting.msg", Property::CreationDate,
            QDateTime(QDate(2024, 5, 2), QTime(9, 30), Qt::UTC));
        row("eight-bit message: subject", "notice.msg", Property::Title, QStringLiteral("Delivery notice"));
        row("eight-bit message: the represented sender", "notice.msg", Property::Author, QStringLiteral("Dock Office"));
        row("eight-bit message: delivery date when never sent", "notice.msg", Property::CreationDate,
            QDateTime(QDate(2023, 11, 20), QTime(16, 45, 10), Qt::UTC));
        row("message: no page count", "meeting.msg", Property::PageCount, QVariant());
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file));
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        verifyPropertyRow(declared(result.properties()));
    }

    // The type comes from the stream of the application that wrote the file, so that
    // a compound file typed only as OLE2 storage gets it too.
    void testType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<int>("type");
        QTest::newRow("Word") << "letter.doc" << Word << int(Type::Document);
        QTest::newRow("Excel as OLE2 storage") << "budget.xls" << Storage << int(Type::Spreadsheet);
        QTest::newRow("PowerPoint") << "slides.ppt"
                                    << "application/vnd.ms-powerpoint" << int(Type::Presentation);
        QTest::newRow("Visio") << "plan.vsd"
                               << "application/vnd.visio" << int(Type::Document);
        QTest::newRow("Outlook message") << "meeting.msg" << Storage << int(Type::Text);
    }

    void testType()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimetype);
        QFETCH(int, type);
        SimpleExtractionResult result(fixture(file), mimetype, ExtractionResult::ExtractMetaData);
        m_extractor->extract(&result);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Type(type)});
    }

    // A message's body, a Word document's, a presentation's and a workbook's strings
    // are their text, handed over only when text is asked for.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ExtractionResult::Flags>("flags");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("metaData");
        const ExtractionResult::Flags both = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText;
        const ExtractionResult::Flags textOnly(ExtractionResult::ExtractPlainText);
        QTest::newRow("UTF-16 body") << "meeting.msg" << both << "Dear all,\nthe harbour meeting moves to Thursday."
                                     << true;
        QTest::newRow("eight-bit body in the message's code page")
            << "notice.msg" << both << "Your parcel has arrived at Kai Süd – gate 3." << true;
        QTest::newRow("metadata alone: no body")
            << "meeting.msg" << ExtractionResult::Flags(ExtractionResult::ExtractMetaData) << QString() << true;
        QTest::newRow("text alone: no metadata")
            << "meeting.msg" << textOnly << "Dear all,\nthe harbour meeting moves to Thursday." << false;
        // Scripts beyond Latin-1 and a character beyond 16 bits; a link's and a title
        // field's results without their codes; no hidden text; tabs, a line break,
        // and the footnote after the body, without its mark.
        const QString prose = QStringLiteral(
            "Καλημέρα, Привет, 日本語 and 😀.\nSee the harbour site today.\nVisible text, titled Harbour Notes.\n"
            "Tide\t06:40\nWind\tNW\nQuay closed.\n\tThe north quay.");
        QTest::newRow("Word: fields, hidden text, footnote") << "prose.doc" << both << prose << true;
        QTest::newRow("Word: text alone") << "prose.doc" << textOnly << prose << false;
        QTest::newRow("Word: metadata alone")
            << "prose.doc" << ExtractionResult::Flags(ExtractionResult::ExtractMetaData) << QString() << true;
        // Cells apart by tabs, a row to a line (a paragraph inside a cell too); a blank
        // line at each section's end; the running head after the body.
        QTest::newRow("Word: sections and tables")
            << "sections.doc" << both
            << "Part one: departures.\nFerry\t08:15\nTug\t09:30\ndelayed\n\nPart two: arrivals.\n"
               "Barge\tPier 4\t14:00\n\nPart three: notes.\nThe end.\nHarbour Works"
            << true;
        // 8-bit pieces are in code page 1252, not Latin-1: the en dash and the euro sign.
        QTest::newRow("Word: a piece of 8-bit characters")
            << "narrow.doc" << both
            << "Part one– departures.\nFerry\t08:15\nTüg\t09:30\ndelayed\n\nPart two: arrivals.\n"
               "Bärge\tPier €\t14:00\n\nPart three: notes.\nThe end.\nHarbour Works"
            << true;
        // Slides' titles and text boxes, then the notes; no master's placeholders.
        QTest::newRow("PowerPoint: slides and notes")
            << "talk.ppt" << both << "Harbour Plan 2025\nПаром · Ωmega\nSecond line\nCafé at pier 4\nSpeaker note"
            << true;
        // The strings outgrow the table's record: the last 21 are in a CONTINUE record.
        QString berths = QStringLiteral("Λιμάνι");
        for (int berth = 1; berth <= 160; ++berth) {
            berths += QStringLiteral("\nBerth %1 on the north quay of the inner harbour, slot %2")
                          .arg(berth, 3, 10, QLatin1Char('0'))
                          .arg(QLatin1Char("ABCD"[berth % 4]));
        }
        QTest::newRow("Excel: the shared strings") << "berths.xls" << both << berths << true;
        QTest::newRow("Visio: no text here") << "plan.vsd" << both << QString() << true;
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(ExtractionResult::Flags, flags);
        QFETCH(QString, text);
        QFETCH(bool, metaData);
        const SimpleExtractionResult result = extract(fixture(file), flags);
        QVERIFY2(result.warnings().isEmpty(), qPrintable(result.warnings().join(QLatin1Char('\n'))));
        QCOMPARE(result.text().trimmed(), text);
        QCOMPARE(result.properties().contains(Property::Title), metaData);
    }

    // A document whose text cannot be read gets a warning and keeps its properties;
    // libwv never sees tables that lie beyond the streams.
    void testUnreadableText_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("reason");
        QTest::newRow("main stream cut inside its formatting pages")
            << "cut-off.doc"
            << "Harbour Notes"
            << "the document's text or its tables are cut off or damaged";
        // A fuzzer's find: a formatting page's run beginning inside a two-byte
        // character, which libwv, stepping by whole characters, never met; it freed
        // the page twice.
        QTest::newRow("a paragraph run beginning inside a character")
            << "fuzz/odd-page-position.doc"
            << "Fleet Schedule"
            << "the document's text or its tables are cut off or damaged";
        // Another: no formatting pages at all, where libwv read before its empty list.
        QTest::newRow("no formatting pages") << "fuzz/no-formatting-pages.doc"
                                             << "Fleet Schedule"
                                             << "the document's text or its tables are cut off or damaged";
        // A third: a page counting more runs than it can hold, which the check itself
        // read beyond before it compared the count with the page.
        QTest::newRow("a page counting more runs than it holds")
            << "fuzz/page-with-too-many-runs.doc"
            << "Fleet Schedule"
            << "the document's text or its tables are cut off or damaged";
        // A fourth: the list overrides' table read from the start of the table stream,
        // whose first bytes, as a count, made libwv allocate memory by the gigabyte.
        QTest::newRow("list overrides counting more than their table holds")
            << "fuzz/overrides-counted-elsewhere.doc"
            << "Fleet Schedule"
            << "the document's text or its tables are cut off or damaged";
        // A fifth: a style sheet whose styles' fixed part has no size, on which libwv
        // read styles of any length and copied from null.
        QTest::newRow("styles of no fixed size") << "fuzz/styles-of-no-fixed-size.doc"
                                                 << "Fleet Schedule"
                                                 << "the document's text or its tables are cut off or damaged";
        QTest::newRow("a presentation's records cut short") << "slides.ppt"
                                                            << "Kick-off"
                                                            << "the presentation's records are cut off or damaged";
        QTest::newRow("a workbook's records cut short") << "budget.xls"
                                                        << "Budget 2024"
                                                        << "the workbook's records are cut off or damaged";
        QTest::newRow("a main stream of a few bytes") << "letter.doc"
                                                      << "Quarterly Letter"
                                                      << "not a Word document";
    }

    void testUnreadableText()
    {
        QFETCH(QString, file);
        QFETCH(QString, title);
        QFETCH(QString, reason);
        const SimpleExtractionResult result =
            extract(fixture(file), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY2(result.warnings().first().startsWith(QLatin1String("Cannot read the file"))
                     && result.warnings().first().contains(reason),
                 qPrintable(result.warnings().first()));
        QCOMPARE(result.properties().value(Property::Title).toString(), title);
        QVERIFY(result.text().isEmpty());
    }

    // A file of a served type that cannot be read gets a warning, never a silent empty
    // record; what a damaged file's intact property set holds is still reported.
    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fixtureName");
        QTest::addColumn<QVariant>("title");
        QTest::newRow("not a compound file")
            << QByteArray("PK\x03\x04 not an OLE2 file at all") << QString() << QVariant();
        QTest::newRow("compound header, then noise")
            << QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + garbage(4096) << QString() << QVariant();
        QTest::newRow("empty file") << QByteArray() << QString() << QVariant();
        QTest::newRow("summary information that is no property set") << QByteArray() << "damaged.doc" << QVariant();
        QTest::newRow("a dictionary name running beyond its stream")
            << QByteArray() << "overlong-name.doc" << QVariant(QStringLiteral("Overlong Name"));
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fixtureName);
        QFETCH(QVariant, title);
        const ScratchFile scratch(QStringLiteral("broken.doc"), content);
        const QString path = fixtureName.isEmpty() ? scratch.path() : fixture(fixtureName);
        const SimpleExtractionResult result = extract(path);
        QCOMPARE(result.warnings().size(), 1);
        QVERIFY2(result.warnings().first().startsWith(QLatin1String("Cannot read the file")),
                 qPrintable(result.warnings().first()));
        QCOMPARE(result.properties().value(Property::Title), title);
    }

    // Long-lived (a descriptor per file) and one-shot (the path), the helper answers alike.
    void testLongLivedAnswersAsOneShot_data()
    {
        addFixtureRows(fixtureFiles({QStringLiteral("*.md")}));
    }

    void testLongLivedAnswersAsOneShot()
    {
        QFETCH(QString, file);
        const LongLivedHelperReply reply = m_helpers->request(servedRequest(fixture(file)), fixture(file));
        QCOMPARE(int(reply.outcome), int(LongLivedHelperReply::Outcome::Answered));
        const HelperRun run = runOnce(fixture(file));
        QVERIFY2(run.finished && run.exitStatus == QProcess::NormalExit, run.standardError.constData());
        QCOMPARE(QJsonDocument::fromJson(reply.answer).object(), run.answer());
    }

    // Damaged copies are answered, each by the same long-lived helper, and leave it serving.
    void testMutatedFixtures_data()
    {
        addFixtureRows({QStringLiteral("letter.doc"), QStringLiteral("meeting.msg"), QStringLiteral("slides.ppt"),
                        QStringLiteral("prose.doc"), QStringLiteral("sections.doc"), QStringLiteral("talk.ppt"),
                        QStringLiteral("berths.xls")});
    }

    void testMutatedFixtures()
    {
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("mutated.doc"));
        const QVector<QByteArray> copies = mutatedCopies(readFile(fixture(file)), 40);
        for (int seed = 1; seed <= copies.size(); ++seed) {
            QVERIFY(writeFile(path, copies.at(seed - 1)));
            const LongLivedHelperReply reply = m_helpers->request(servedRequest(path), path);
            QVERIFY2(
                reply.outcome == LongLivedHelperReply::Outcome::Answered,
                qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(QString::fromLocal8Bit(reply.standardError))));
        }
        const SimpleExtractionResult result = extract(fixture(file));
        QVERIFY(!result.properties().isEmpty());
    }

    // A fault inside libwv ends the helper: the file gets a warning, and the next
    // one is read as ever. Fuzzers' finds: a damaged style's properties corrupt
    // libwv's heap (which glibc or the sanitizer catches), or make it copy from null.
    void testFaultInsideLibwv_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("caught");
#ifdef VELMORA_TEST_ASAN
        // The sanitizer's allocator makes none of glibc's checks, and libwv is not
        // instrumented: its corrupted heap may go unseen, and the file be answered.
        const bool heapChecked = false;
#else
        const bool heapChecked = true;
#endif
        QTest::newRow("a heap corrupted") << "damaged-style-properties.doc" << heapChecked;
        QTest::newRow("a copy from null") << "style-copied-from-null.doc" << true;
    }

    void testFaultInsideLibwv()
    {
        QFETCH(QString, file);
        QFETCH(bool, caught);
        const ExtractionResult::Flags both = ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText;
        const SimpleExtractionResult result = extract(QStringLiteral(VELMORA_OLE_FAULTS_DIR "/") + file, both);
        if (caught) {
            QCOMPARE(result.warnings().size(), 1);
            QVERIFY2(result.warnings().first().startsWith(QLatin1String("The extractor's helper program failed")),
                     qPrintable(result.warnings().first()));
            QVERIFY(result.text().isEmpty());
        }
        const SimpleExtractionResult next = extract(fixture(QStringLiteral("prose.doc")), both);
        QVERIFY2(next.warnings().isEmpty(), qPrintable(next.warnings().join(QLatin1Char('\n'))));
        QVERIFY(next.text().startsWith(QStringLiteral("Καλημέρα")));
    }

    // libwv can corrupt a process's memory without ending it: a helper that let it
    // read a document answers, then gives way to a fresh one for the next file.
    // Other files leave it serving.
    void testRetiredAfterWordText()
    {
        const QSet<QString> others = helperProcesses();
        LongLivedHelperPool helpers(pluginFile(), true);
        const auto answered = [&helpers](const QString &file) {
            const QString path = fixture(file);
            return helpers.request(servedRequest(path), path).outcome == LongLivedHelperReply::Outcome::Answered;
        };
        QVERIFY(answered(QStringLiteral("meeting.msg")));
        const QSet<QString> first = helperProcesses() - others;
        QCOMPARE(first.size(), 1);
        QVERIFY(answered(QStringLiteral("talk.ppt")));
        QCOMPARE(helperProcesses() - others, first);
        QVERIFY(answered(QStringLiteral("prose.doc")));
        QVERIFY(answered(QStringLiteral("meeting.msg")));
        const QSet<QString> second = helperProcesses() - others;
        QCOMPARE(second.size(), 1);
        QVERIFY(second != first);
    }

    void testFileIsNotWritten()
    {
        const QString path = fixture(QStringLiteral("letter.doc"));
        const QByteArray before = readFile(path);
        const QDateTime modified = QFileInfo(path).lastModified();
        extract(path);
        runOnce(path);
        QCOMPARE(readFile(path), before);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }

    // Without its confinement the helper must not read the file at all.
    void testSandboxFailure()
    {
        UnconfinableProcess process;
        const QString path = fixture(QStringLiteral("letter.doc"));
        const HelperRun run = PluginTest::runHelper(process, pluginFile(), helperRequest(path, Word));
        QCOMPARE(run.exitStatus, QProcess::NormalExit);
        QCOMPARE(run.status(), QStringLiteral("Error"));
        QVERIFY(!run.answer().contains(QStringLiteral("properties")));
        QVERIFY2(run.standardError.contains("cannot set up the sandbox"), run.standardError.constData());
    }
};

QTEST_GUILESS_MAIN(OleExtractorTest)

#include "oleextractortest.moc"
