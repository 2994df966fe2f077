// The check that keeps property sets with lengths beyond their own bounds away
// from libgsf, which trusts them (a dictionary name longer than its stream made it
// read past the end), on property sets built byte by byte.

#include "olereader_p.h"

#include <QTest>
#include <QtEndian>

namespace
{
QByteArray le32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

struct Property {
    quint32 id;
    QByteArray body;
};

// A section: its length, its property count, the table of ids and offsets, the bodies.
QByteArray section(const QVector<Property> &properties, int lengthChange = 0)
{
    QByteArray table;
    QByteArray bodies;
    const int start = 8 + 8 * properties.size();
    for (const Property &property : properties) {
        table += le32(property.id) + le32(quint32(start + bodies.size()));
        bodies += property.body;
    }
    return le32(quint32(start + bodies.size() + lengthChange)) + le32(quint32(properties.size())) + table + bodies;
}

// The stream: byte order, version, system, class id, then the sections' format ids and offsets.
QByteArray propertySet(const QByteArray &firstSection, quint32 sections = 1)
{
    QByteArray header = QByteArray("\xfe\xff\x00\x00", 4) + le32(0) + QByteArray(16, '\0') + le32(sections);
    const quint32 offset = quint32(header.size()) + 20 * sections;
    for (quint32 i = 0; i < sections; ++i) {
        header += QByteArray(16, '\x11') + le32(offset);
    }
    return header + firstSection;
}

QByteArray string8(const QByteArray &text)
{
    QByteArray value = text + '\0';
    value += QByteArray((4 - value.size() % 4) % 4, '\0');
    return le32(0x1e) + le32(quint32(text.size() + 1)) + value;
}

// A dictionary of one entry, id 2, whose name is @p name with @p length as its length.
QByteArray dictionary(const QByteArray &name, quint32 length)
{
    return le32(1) + le32(2) + le32(length) + name;
}

const QByteArray Client("Client\0", 7);
const Property Title{2, string8("Harbour")};
const Property UnicodeCodePage{1, le32(2) + QByteArray("\xb0\x04\0\0", 4)};
const QByteArray UnicodeClient = QByteArray("C\0l\0i\0e\0n\0t\0\0\0", 14) + QByteArray(2, '\0');
}

class OlePropertySetTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void testConsistency_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<bool>("consistent");

        QTest::newRow("a title") << propertySet(section({Title})) << true;
        QTest::newRow("a dictionary within its property")
            << propertySet(section({{0, dictionary(Client, 7)}, Title})) << true;
        QTest::newRow("two-byte names counted in characters")
            << propertySet(section({UnicodeCodePage, {0, dictionary(UnicodeClient, 7)}})) << true;
        QTest::newRow("a dictionary name beyond the stream")
            << propertySet(section({{0, dictionary(Client, 0x7fff)}})) << false;
        QTest::newRow("a dictionary name into the next property")
            << propertySet(section({{0, dictionary(Client, 12)}, Title})) << false;
        QTest::newRow("two-byte names that fit only as bytes")
            << propertySet(section({UnicodeCodePage, {0, dictionary(UnicodeClient, 14)}})) << false;
        QTest::newRow("more dictionary entries than it holds")
            << propertySet(section({{0, le32(1000) + le32(2) + le32(7) + Client}})) << false;
        QTest::newRow("a section longer than the stream") << propertySet(section({Title}, 64)) << false;
        QTest::newRow("a section beyond the stream") << propertySet(QByteArray()) << false;
        QTest::newRow("more properties than the section holds")
            << propertySet(le32(16) + le32(1000) + le32(2) + le32(16)) << false;
        QTest::newRow("a property beyond its section")
            << propertySet(le32(16) + le32(1) + le32(2) + le32(400)) << false;
        QTest::newRow("three sections") << propertySet(section({Title}), 3) << false;
        QTest::newRow("no byte-order mark") << propertySet(section({Title})).mid(2) << false;
        QTest::newRow("nothing") << QByteArray() << false;
    }

    void testConsistency()
    {
        QFETCH(QByteArray, stream);
        QFETCH(bool, consistent);
        QCOMPARE(VelmoraOle::propertySetIsConsistent(stream), consistent);
    }
};

QTEST_GUILESS_MAIN(OlePropertySetTest)

#include "olepropertysettest.moc"
