/*
 * Feeds short inline RTF strings to readRtf() and checks the returned RtfDocument directly,
 * without a plug-in or fixtures. The text table covers control words, Unicode fallbacks, skipped
 * content and damaged input; the other tests cover input refused as not RTF, nesting and size
 * limits, and an impossible date.
 */
#include "rtfreader.h"

#include <QTest>

using namespace Velmora;

class RtfReaderTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testText_data()
    {
        QTest::addColumn<QByteArray>("rtf");
        QTest::addColumn<QString>("text");
        QTest::newRow("paragraphs") << QByteArray("{\\rtf1 one\\par two}") << QStringLiteral("one\ntwo");
        QTest::newRow("control word ends at its space")
            << QByteArray("{\\rtf1\\b bold\\b0 plain}") << QStringLiteral("boldplain");
        QTest::newRow("negative \\u, fallback of \\uc2 skipped")
            << QByteArray("{\\rtf1\\uc2 a\\u-3913 xyb}") << QStringLiteral("a") + QChar(0xf0b7) + QStringLiteral("b");
        QTest::newRow("surrogate pair") << QByteArray("{\\rtf1\\u55357?\\u56832?}")
                                        << QString::fromUtf8("\xf0\x9f\x98\x80");
        QTest::newRow("\\uc0 keeps what follows") << QByteArray("{\\rtf1\\uc0\\u233 x}") << QStringLiteral("éx");
        QTest::newRow("fallback byte counts as one") << QByteArray("{\\rtf1\\u233\\'e9x}") << QStringLiteral("éx");
        // Inside the group a and b are skipped; after it the count is 1 again, so only c is
        // skipped and d stays.
        QTest::newRow("\\uc restored with the group")
            << QByteArray("{\\rtf1{\\uc2\\u233 ab}\\u233 cd}") << QStringLiteral("ééd");
        QTest::newRow("ignorable destination skipped")
            << QByteArray("{\\rtf1{\\*\\foo hidden}shown}") << QStringLiteral("shown");
        QTest::newRow("binary data skipped")
            << QByteArray("{\\rtf1{\\pict\\bin4 {}\\x}after}") << QStringLiteral("after");
        // The three braces are data. Taken as markup, the first would end the document and lose
        // the b.
        QTest::newRow("\\bin outside a picture is no text")
            << QByteArray("{\\rtf1 a\\bin3 }}}b}") << QStringLiteral("ab");
        QTest::newRow("unbalanced closing braces end the document")
            << QByteArray("{\\rtf1 a}}}b") << QStringLiteral("a");
        QTest::newRow("truncated escape") << QByteArray("{\\rtf1 a\\'4") << QStringLiteral("a");
        QTest::newRow("truncated control word") << QByteArray("{\\rtf1 a\\") << QStringLiteral("a");
        // The number overflows, yet z is still consumed as its fallback, leaving y.
        QTest::newRow("\\u out of range gives nothing, its fallback skipped")
            << QByteArray("{\\rtf1\\u99999999999999999999 zy}") << QStringLiteral("y");
    }

    void testText()
    {
        QFETCH(QByteArray, rtf);
        QFETCH(QString, text);
        const RtfDocument document = readRtf(rtf);
        // Holds for the truncated and unbalanced rows too: damage after a valid start keeps the
        // text read so far and is not reported as NotRtf.
        QCOMPARE(document.status, RtfDocument::Read);
        QCOMPARE(document.text, text);
    }

    void testNotRtf_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("empty") << QByteArray();
        // The signature counts only at the very start, not further on.
        QTest::newRow("plain text") << QByteArray("hello {\\rtf1 x}");
        QTest::newRow("almost") << QByteArray("{\\rt");
    }

    void testNotRtf()
    {
        QFETCH(QByteArray, data);
        QCOMPARE(readRtf(data).status, RtfDocument::NotRtf);
    }

    // Nesting beyond the limit is skipped with its content, and closing it
    // returns to the text around it.
    void testDeepNesting()
    {
        RtfLimits limits;
        limits.depth = 8;
        const QByteArray deep = QByteArray(20, '{') + "deep" + QByteArray(20, '}');
        const RtfDocument document = readRtf("{\\rtf1 before" + deep + " after}", limits);
        // The closing braces of skipped groups must be counted as well, or " after" would not land
        // back in the outer group.
        QCOMPARE(document.text, QStringLiteral("before after"));
        // A million open groups cost no stack and little memory.
        const RtfDocument million = readRtf("{\\rtf1 x" + QByteArray(1000000, '{'));
        QCOMPARE(million.text, QStringLiteral("x"));
    }

    void testLimits()
    {
        RtfLimits limits;
        limits.textSize = 5;
        limits.valueSize = 3;
        const RtfDocument document = readRtf("{\\rtf1{\\info{\\title abcdef}}0123456789\\par more}", limits);
        // The two limits are counted apart: the title is cut to three characters without using up
        // any of the text's five. Once the text is full, \par adds no line break either.
        QCOMPARE(document.title, QStringLiteral("abc"));
        QCOMPARE(document.text, QStringLiteral("01234"));
    }

    void testInvalidCreationDate()
    {
        const RtfDocument document = readRtf("{\\rtf1{\\info{\\creatim\\yr2024\\mo13\\dy40}}}");
        // Month 13 and day 40 must leave the date invalid, not roll over into a later one.
        QVERIFY(!document.created.isValid());
    }
};

QTEST_GUILESS_MAIN(RtfReaderTest)

#include "rtfreadertest.moc"
