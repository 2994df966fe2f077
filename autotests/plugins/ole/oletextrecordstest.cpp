// The text of presentations and workbooks, read from their record streams, on
// records built byte by byte: what LibreOffice never writes (8-bit text atoms,
// masters, strings cut between records with a change of width) and damage.

#include "presentationtext_p.h"
#include "workbooktext_p.h"

#include <QTest>
#include <QtEndian>

// Builds presentation and workbook streams from small byte helpers and compares what
// readPresentationText and readWorkbookText return for them with the expected outcome and text.
// The helpers stack: text becomes bytes, bytes become the body of a record, and records become the
// children of a container or are joined into a whole stream. The table-driven tests check the text
// even when the outcome is damage, so a reader must hand over what it read before the fault. Two
// further tests cover nesting depth and the limit on the text's length.
Q_DECLARE_METATYPE(VelmoraOle::WorkbookText)

namespace
{
QByteArray le16(quint16 value)
{
    // The array has its full size before the write, as qToLittleEndian stores straight into its
    // memory and does not grow it.
    QByteArray bytes(2, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray utf16(const QString &text)
{
    QByteArray bytes;
    // Goes by UTF-16 code unit, without a byte order mark or a terminator, so the byte length is
    // twice text.size().
    for (const QChar character : text) {
        bytes += le16(character.unicode());
    }
    return bytes;
}

// A presentation record: version and instance, type, length, body.
QByteArray record(quint16 type, const QByteArray &body, quint16 version = 0)
{
    // The length counts the body alone, not the 8 bytes of header: chars("ab") is 12 bytes long
    // and states 4.
    return le16(version) + le16(type) + le32(quint32(body.size())) + body;
}

QByteArray container(quint16 type, const QByteArray &children)
{
    // The low four bits 0xf set a container apart from an atom, whose version is 0 here.
    return record(type, children, 0xf);
}

QByteArray chars(const QString &text)
{
    return record(0x0fa0, utf16(text));
}

QByteArray bytes(const QByteArray &text)
{
    return record(0x0fa8, text);
}

// A workbook record: type, length, body.
QByteArray biff(quint16 type, const QByteArray &body)
{
    // The length has only 16 bits, so a body must stay below 65536 bytes or the stated length
    // wraps.
    return le16(type) + le16(quint16(body.size())) + body;
}

const QByteArray Globals = biff(0x0809, le16(0x0600) + le16(0x0005) + QByteArray(12, '\0'));

// A string of the table: its length, its flags (0x01 16-bit), then its characters.
QByteArray narrow(const QByteArray &text)
{
    // The length counts characters. It equals the byte count only because these strings have one
    // byte per character.
    return le16(quint16(text.size())) + '\0' + text;
}

QByteArray sst(quint32 count, const QByteArray &strings)
{
    // Both counts get the same value, so no row depends on which of the two the reader uses.
    return biff(0x00fc, le32(count) + le32(count) + strings);
}
}

class OleTextRecordsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testPresentation_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("consistent");

        // The text lies two containers deep, so a reader that looks only at a slide's direct
        // children would miss it.
        const QByteArray slide = container(0x03ee, container(0xf00d, chars(QStringLiteral("Ωmega\rquay"))));
        QTest::newRow("16-bit text, paragraphs a line each") << slide << "Ωmega\nquay\n" << true;
        // The literal is split after \x0b because the "a" of "at" is a hexadecimal digit and would
        // otherwise become part of the escape.
        QTest::newRow("8-bit text as Latin-1, a line break") << container(0x03ee,
                                                                          bytes("Caf\xe9\x0b"
                                                                                "at four"))
                                                             << "Café\nat four\n"
                                                             << true;
        // The slide stands between the two left-out containers, so skipping the first must land
        // exactly on its header.
        QTest::newRow("the masters' and the handout's placeholders left out")
            << container(0x03f8, chars(QStringLiteral("Click to edit"))) + slide
                + container(0x0fc9, chars(QStringLiteral("Handout")))
            << "Ωmega\nquay\n"
            << true;
        // The lone asterisk leaves no empty line behind either.
        QTest::newRow("a field's placeholder left out")
            << container(0x03ee, chars(QStringLiteral("*")) + chars(QStringLiteral("Tide"))) << "Tide\n"
            << true;
        // The first record holds valid UTF-16 and is left out by its type alone; skipping known
        // atoms is not damage.
        QTest::newRow("other atoms and strings left out")
            << container(0x03ee, record(0x0fba, utf16(QStringLiteral("Title 1"))) + record(0x0f9f, le32(0)))
            << QString() << true;
        // What came before the damage is kept.
        QTest::newRow("an atom running beyond its container")
            << chars(QStringLiteral("Kept")) + container(0x03ee, QByteArray()) + record(0x0fa0, "ab").left(9)
            << "Kept\n"
            << false;
        // The container states 14 bytes of children and has 4, too few even for the child's
        // header, so nothing of "Cut" appears.
        QTest::newRow("a container longer than the stream")
            << chars(QStringLiteral("Kept")) + container(0x03ee, chars(QStringLiteral("Cut"))).left(12) << "Kept\n"
            << false;
        // Five bytes cannot hold an 8-byte header.
        QTest::newRow("a header cut short") << chars(QStringLiteral("Kept")) + QByteArray(5, '\0') << "Kept\n" << false;
    }

    void testPresentation()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, text);
        QFETCH(bool, consistent);
        QString read;
        // The limit of 1000 is far above any row's text, so it plays no part here.
        QCOMPARE(VelmoraOle::readPresentationText(stream, 1000, &read), consistent);
        QCOMPARE(read, text);
    }

    // Containers nested without end are read to a depth, and fast.
    void testPresentationNesting()
    {
        QByteArray stream = chars(QStringLiteral("Deep"));
        for (int i = 0; i < 10000; ++i) {
            // Each round wraps the stream in 8 more bytes, so the text ends up 80000 bytes in.
            stream = container(0x03ee, stream);
        }
        QString read;
        // Stopping at the depth limit counts as success, and the text below it is dropped without
        // notice.
        QVERIFY(VelmoraOle::readPresentationText(stream, 1000, &read));
        QCOMPARE(read, QString());
    }

    void testPresentationLimit()
    {
        QString read;
        // The first atom alone passes the limit of 4: it is cut to "abcd" without a line end, the
        // second adds nothing, and the result is still true.
        QVERIFY(
            VelmoraOle::readPresentationText(chars(QStringLiteral("abcdef")) + chars(QStringLiteral("gh")), 4, &read));
        QCOMPARE(read, QStringLiteral("abcd"));
    }

    void testWorkbook_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QString>("text");
        QTest::addColumn<VelmoraOle::WorkbookText>("outcome");
        using VelmoraOle::WorkbookText;

        // Five characters, stated as 5, take 10 bytes because of the 16-bit flag.
        const QByteArray wide = le16(5) + '\x01' + utf16(QStringLiteral("Ωmega"));
        QTest::newRow("8- and 16-bit strings")
            << Globals + sst(2, narrow("Pier") + wide) + biff(0x000a, QByteArray()) << "Pier\nΩmega\n"
            << WorkbookText::Read;
        // Formatting runs (a count, then 4 bytes each) and a phonetic block (a length, the bytes).
        QTest::newRow("runs and phonetic blocks skipped") << Globals
                + sst(2, le16(3) + '\x08' + le16(1) + "Tug" + le32(0) + le16(2) + '\x04' + le32(3) + "ab" + "xyz")
                                                          << "Tug\nab\n"
                                                          << WorkbookText::Read;
        // A string cut between the table and a CONTINUE record: the rest begins with
        // its own flags, here 16-bit where the first part was 8-bit.
        QTest::newRow("a string cut across a CONTINUE, changing width") << Globals
                + sst(2, narrow("Quay") + le16(6) + '\0' + "Kai") + biff(0x003c, '\x01' + utf16(QStringLiteral("Süd")))
                                                                        << "Quay\nKaiSüd\n"
                                                                        << WorkbookText::Read;
        // A string beginning in a CONTINUE record has no flags before its header.
        QTest::newRow("a CONTINUE beginning with a string")
            << Globals + sst(2, narrow("Quay")) + biff(0x003c, narrow("Gate")) << "Quay\nGate\n"
            << WorkbookText::Read;
        // Two runs need 8 bytes: 4 end the table and 4 open the CONTINUE. No flags byte comes
        // between them, unlike in cut characters; taking one would shift "Gate" by a byte.
        QTest::newRow("runs cut across a CONTINUE")
            << Globals + sst(2, le16(3) + '\x08' + le16(2) + "Tug" + le32(0)) + biff(0x003c, le32(0) + narrow("Gate"))
            << "Tug\nGate\n"
            << WorkbookText::Read;
        QTest::newRow("no string table") << Globals + biff(0x000a, QByteArray()) << QString() << WorkbookText::Read;
        // The same kind of table that yields text after Globals is ignored when the first record
        // says 0x0500.
        QTest::newRow("Excel 95: no string table")
            << biff(0x0809, le16(0x0500) + le16(0x0005)) + sst(1, narrow("Pier")) << QString() << WorkbookText::Read;
        // The readable string after the 0x002f record must not be returned.
        QTest::newRow("encrypted") << Globals + biff(0x002f, QByteArray(6, '\0')) + sst(1, narrow("Pier")) << QString()
                                   << WorkbookText::Encrypted;
        QTest::newRow("fewer strings than counted") << Globals + sst(3, narrow("Pier") + narrow("Tug")) << "Pier\nTug\n"
                                                    << WorkbookText::Damaged;
        // "Gate" has no line end because the string never reached its 200 characters.
        QTest::newRow("a string longer than its records")
            << Globals + sst(2, narrow("Pier") + le16(200) + '\0' + "Gate") << "Pier\nGate" << WorkbookText::Damaged;
        // The cut applies to the table record alone: its 4-byte header and 16 of the 40 bytes
        // remain after a whole Globals.
        QTest::newRow("a record beyond the stream")
            << Globals + biff(0x00fc, QByteArray(40, '\0')).left(20) << QString() << WorkbookText::Damaged;
    }

    void testWorkbook()
    {
        QFETCH(QByteArray, stream);
        QFETCH(QString, text);
        QFETCH(VelmoraOle::WorkbookText, outcome);
        QString read;
        // As integers, both outcomes are printed when they differ.
        QCOMPARE(int(VelmoraOle::readWorkbookText(stream, 1000, &read)), int(outcome));
        QCOMPARE(read, text);
    }
};

QTEST_GUILESS_MAIN(OleTextRecordsTest)

#include "oletextrecordstest.moc"
