/*
 * Feeds single messages, mailboxes and news articles to one plug-in and checks sender, subject,
 * date and body text. Fixture names select both the file and, through mimeTypeOf(), the type
 * handed to extract(); long, nested and malformed inputs are generated instead. The plug-in is
 * loaded in initTestCase(), on which the later calls of extract() depend. Two tests bracket the
 * nesting that is accepted, and the last one checks the choice a collection makes.
 */
#include "exacttypetest.h"
#include "plugintest.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// The suffix decides: ".news" and ".mbox" have their own types, and other names, such as
// "plain.eml", count as single messages.
QString mimeTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".news"))) {
        return QStringLiteral("message/news");
    }
    return name.endsWith(QLatin1String(".mbox")) ? QStringLiteral("application/mbox")
                                                 : QStringLiteral("message/rfc822");
}

// Takes the offset in minutes, while QDateTime wants seconds: 120 becomes 7200 (+02:00) and -300
// becomes -18000 (-05:00).
QDateTime at(int year, int month, int day, int hour, int minute, int second, int offsetMinutes)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::OffsetFromUTC, offsetMinutes * 60);
}

// A message whose parts nest @p depth multiparts deep.
QByteArray nestedMessage(int depth)
{
    // No blank line follows these headers, because the Content-Type line appended next still
    // belongs to them. With a depth of 0 that is the text/plain line, and the message has no
    // multipart at all.
    QByteArray data = "From: a@example.org\nSubject: deep\nMIME-Version: 1.0\n";
    for (int level = 0; level < depth; ++level) {
        // For level 0 this writes the multipart header, an empty line and the delimiter "--b0";
        // what is appended next becomes the header of the part just opened. The level number gives
        // each multipart its own boundary. Closing delimiters are never written, so a reader has
        // to accept multiparts that end with the file.
        data += "Content-Type: multipart/mixed; boundary=\"b" + QByteArray::number(level) + "\"\n\n--b"
            + QByteArray::number(level) + "\n";
    }
    return data + "Content-Type: text/plain\n\nbottom\n";
}
}

class EmailExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here makes Qt Test skip the test functions, which would have no plug-in to
        // call.
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("encoded subject decoded", "plain.eml", Property::Title, QStringLiteral("Grüße aus Köln"));
        row("encoded sender decoded, address kept", "plain.eml", Property::Author,
            QStringLiteral("Jürgen Müller <juergen@example.org>"));
        row("date east of UTC keeps its zone", "plain.eml", Property::CreationDate, at(2024, 3, 12, 9, 5, 30, 120));
        row("multipart: subject", "multipart.eml", Property::Title, QStringLiteral("Quarterly figures"));
        row("multipart: sender", "multipart.eml", Property::Author, QStringLiteral("Rosa Luz <rosa@example.org>"));
        // 17:45 at -300 minutes is 22:45 UTC; the expected value is written with the sender's
        // clock time and offset.
        row("multipart: date west of UTC", "multipart.eml", Property::CreationDate, at(2024, 11, 1, 17, 45, 0, -300));
        row("mbox: first message's subject", "first.mbox", Property::Title, QStringLiteral("First in the box"));
        row("mbox: first message's sender", "first.mbox", Property::Author,
            QStringLiteral("Alice <alice@example.org>"));
        row("mbox: first message's date", "first.mbox", Property::CreationDate, at(2024, 1, 8, 10, 0, 0, 0));
        row("news: subject", "article.news", Property::Title, QStringLiteral("Spring tide tables posted"));
        row("news: sender", "article.news", Property::Author, QStringLiteral("Kai Berger <kai@example.org>"));
        row("news: date", "article.news", Property::CreationDate, at(2024, 4, 3, 8, 30, 0, 60));
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file), mimeTypeOf(file));
        verifyPropertyRow(result.properties());
        // Messages, mailboxes and articles alike are reported as exactly one type, Text.
        QCOMPARE(result.types(), QList<Type::Type>{Type::Text});
        QCOMPARE(checkWarnings(result, 0), QString());
    }

    // The text is that of the plain-text body parts, decoded from their
    // transfer encoding and charset; HTML alternatives and attachments stay out.
    void testText_data()
    {
        QTest::addColumn<QString>("file");
        // The expected text is given as one fragment that must occur and one that must not, so a
        // row need not repeat the whole body.
        QTest::addColumn<QString>("present");
        QTest::addColumn<QString>("absent");
        // "Subject" is a header name, so finding it would mean that headers had leaked into the
        // text.
        QTest::newRow("8-bit UTF-8 body")
            << "plain.eml" << QStringLiteral("die Grüße kommen pünktlich.") << QStringLiteral("Subject");
        // The markup would appear only if the HTML alternative were taken along with the plain
        // part.
        QTest::newRow("quoted-printable Latin-1 part")
            << "multipart.eml" << QStringLiteral("Café budget approved.") << QStringLiteral("<p>");
        QTest::newRow("attachment left out")
            << "multipart.eml" << QStringLiteral("Café") << QStringLiteral("attached notes");
        QTest::newRow("mbox: first message only")
            << "first.mbox" << QStringLiteral("The first message.") << QStringLiteral("second");
        QTest::newRow("news: the body, not the groups")
            << "article.news" << QStringLiteral("on the harbour board") << QStringLiteral("velmora.test");
    }

    void testText()
    {
        QFETCH(QString, file);
        QFETCH(QString, present);
        QFETCH(QString, absent);
        const SimpleExtractionResult result =
            extract(fixture(file), mimeTypeOf(file), ExtractionResult::ExtractPlainText);
        QVERIFY2(result.text().contains(present), qPrintable(result.text()));
        QVERIFY2(!result.text().contains(absent), qPrintable(result.text()));
        // Only text was asked for, so subject, sender and date must not be reported here.
        QVERIFY(result.properties().isEmpty());
    }

    void testTextIsCapped()
    {
        // A line is 1023 letters and a line break, 1024 bytes; 10 * 1024 of them make a body of 10
        // MiB, more than the upper bound checked below.
        const ScratchFile file(QStringLiteral("long.eml"),
                               "From: a@example.org\nSubject: long\n\n"
                                   + repeated(QByteArray(1023, 'x') + '\n', 10 * 1024));
        QVERIFY(file.isValid());
        const SimpleExtractionResult result =
            extract(file.path(), QStringLiteral("message/rfc822"), ExtractionResult::ExtractPlainText);
        // The lower bound keeps a result that drops the long body from passing. The upper one
        // allows 8 MiB of characters and one more, so returning the full 10 MiB would fail.
        QVERIFY(result.text().size() >= 1024 * 1024);
        QVERIFY2(result.text().size() <= 8 * 1024 * 1024 + 1, qPrintable(QString::number(result.text().size())));
    }

    // Bytes that hold no message get a warning and nothing else.
    void testUnreadable_data()
    {
        // Qt Test stores a string literal streamed into a row as a QString, which fits this
        // column; the bytes of the next one need an explicit QByteArray.
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<QByteArray>("data");
        // The explicit length of 3 keeps the leading NUL, at which a C string would end.
        QTest::newRow("noise") << "message/rfc822" << QByteArray("\0\1\2", 3) + garbage(4096);
        QTest::newRow("mailbox without a From line") << "application/mbox" << QByteArray("Subject: x\n\nbody\n");
        // Pairs with testNestingOfRealMessagesIsRead(): 10,000 levels must be refused and 20 must
        // be read, so a depth limit has to lie between them.
        QTest::newRow("nesting deeper than any real message") << "message/rfc822" << nestedMessage(10000);
    }

    void testUnreadable()
    {
        QFETCH(QString, mimetype);
        QFETCH(QByteArray, data);
        // The scratch file's name has no suffix, so the type comes from the row and not from
        // mimeTypeOf().
        const QString failure = runBoundedOn(QStringLiteral("bad"), data, [&](const QString &path) {
            // Metadata and text are both requested, so that leftovers of either kind would show.
            return checkUnreadable(
                extract(path, mimetype, ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText));
        });
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    void testNestingOfRealMessagesIsRead()
    {
        const ScratchFile file(QStringLiteral("nested.eml"), nestedMessage(20));
        QVERIFY(file.isValid());
        const SimpleExtractionResult result =
            extract(file.path(), QStringLiteral("message/rfc822"), ExtractionResult::ExtractPlainText);
        QCOMPARE(checkWarnings(result, 0), QString());
        // "bottom" is the body of the innermost part, so finding it shows that all 20 levels were
        // entered.
        QCOMPARE(result.text().trimmed(), QStringLiteral("bottom"));
    }

    // The groups an article was posted to have no place in the vocabulary:
    // no value names them.
    void testNewsGroupsAreNotReported()
    {
        const SimpleExtractionResult result =
            extract(fixture(QStringLiteral("article.news")), QStringLiteral("message/news"),
                    ExtractionResult::ExtractEverything);
        // Without this check an empty result would pass, as the loop below would have nothing to
        // look at.
        QVERIFY(result.properties().contains(Property::Title));
        for (const QVariant &value : result.properties()) {
            QVERIFY2(!value.toString().contains(QLatin1String("velmora.test")), qPrintable(value.toString()));
        }
    }

    // message/rfc822, message/news and application/mbox are text/plain subtypes: the
    // collection must hand them to this plug-in, not to the plain-text one.
    void testCollectionPrefersTheExactType_data()
    {
        // One fixture for each of the three types; the test fetches the names from the column
        // "file".
        addFixtureRows({QStringLiteral("plain.eml"), QStringLiteral("first.mbox"), QStringLiteral("article.news")});
    }

    void testCollectionPrefersTheExactType()
    {
        QFETCH(QString, file);
        const QString failure = checkServedByItsOwnPlugin(fixture(file), mimeTypeOf(file), Property::Title);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
};

// Needs only a QCoreApplication, hence no display.
QTEST_GUILESS_MAIN(EmailExtractorTest)
#include "emailextractortest.moc"
