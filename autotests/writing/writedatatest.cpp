/*
 * Checks WriteData as a value: the path and MIME type it reports, the order in which it returns
 * properties, when two objects compare equal, and that changing a copy leaves the source alone.
 * The entries() helper flattens a property map into a list of pairs, so comparisons see the order
 * among equal keys too. Table-driven tests take their rows from the slot of the same name ending
 * in _data. The mimetype test works with a real directory; the other tests use paths as plain
 * strings and pass a MIME type with them.
 */
#include <velmora/writing.h>

#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;

namespace
{
using Entries = QList<QPair<Property::Property, QVariant>>;

// A key held twice gives two pairs, so duplicates and their relative order survive into the
// comparison.
Entries entries(const PropertyValueMap &map)
{
    Entries result;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        result.append({it.key(), it.value()});
    }
    return result;
}

// The literals are joined at compile time, so VELMORA_WRITING_DATA_DIR has to expand to a string
// literal.
const QString fixture()
{
    return QStringLiteral(VELMORA_WRITING_DATA_DIR "/silence.mp3");
}
}

// Lets addColumn and QFETCH carry Entries in the equality table. The macro specialises a Qt
// template, so it must stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Entries)

class WriteDataTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void mimetype_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("expected");

        QTest::newRow("MPEG file, no type given") << "song.mp3" << true << QString() << "audio/mpeg";
        QTest::newRow("MPEG file without extension: the content decides") << "song" << true << QString() << "audio/mpeg";
        QTest::newRow("given type kept without any check") << "song.mp3" << true << "audio/ogg" << "audio/ogg";
        // With exists false no copy is made, so there is no content to look at and the .txt ending
        // has to decide.
        QTest::newRow("missing file judged by its name") << "notes.txt" << false << QString() << "text/plain";
    }

    void mimetype()
    {
        QFETCH(QString, fileName);
        QFETCH(bool, exists);
        QFETCH(QString, given);
        QFETCH(QString, expected);

        // Each row gets a new directory, because QFile::copy refuses to overwrite and several rows
        // use the name song.mp3.
        QTemporaryDir dir;
        const QString path = dir.filePath(fileName);
        if (exists) {
            QVERIFY(QFile::copy(fixture(), path));
        }
        const WriteData data(path, given);
        QCOMPARE(data.inputUrl(), path);
        QCOMPARE(data.inputMimetype(), expected);
        QVERIFY(data.properties().isEmpty());
        QVERIFY(data.imageData().isEmpty());
    }

    void newestValueOfAPropertyComesFirst()
    {
        WriteData data(QStringLiteral("/nowhere/a.mp3"), QStringLiteral("audio/mpeg"));
        data.add(Property::Title, QStringLiteral("x"));
        data.add(Property::Title, QStringLiteral("y"));
        data.add(Property::Title, QStringLiteral("y"));
        // Adding x, y, y gives back y, y, x: the latest comes first and an equal value is kept,
        // not merged.
        const Entries expected{{Property::Title, QStringLiteral("y")}, {Property::Title, QStringLiteral("y")}, {Property::Title, QStringLiteral("x")}};
        QCOMPARE(entries(data.properties()), expected);
        QCOMPARE(entries(data.getAllProperties()), expected);
    }

    void propertiesOrderedByValue()
    {
        WriteData data(QStringLiteral("/nowhere/a.mp3"), QStringLiteral("audio/mpeg"));
        data.add(Property::Title, QStringLiteral("t"));
        data.add(Property::Artist, QStringLiteral("a"));
        data.add(Property::Empty, 1);
        // Keys come back in ascending enum value, whatever the order of the calls: Title, Artist,
        // Empty went in and Empty, Artist, Title come out.
        const Entries expected{{Property::Empty, 1}, {Property::Artist, QStringLiteral("a")}, {Property::Title, QStringLiteral("t")}};
        QCOMPARE(entries(data.properties()), expected);
    }

    void equality_data()
    {
        QTest::addColumn<Entries>("left");
        QTest::addColumn<Entries>("right");
        QTest::addColumn<bool>("equal");

        const QVariant a = QStringLiteral("A");
        const QVariant b = QStringLiteral("B");
        QTest::newRow("same title, different files and types") << Entries{{Property::Title, a}} << Entries{{Property::Title, a}} << true;
        // The sides hold B, A and A, B after the newest-first rule, so the order within one
        // property counts.
        QTest::newRow("two titles added in opposite orders") << Entries{{Property::Title, a}, {Property::Title, b}}
                                                            << Entries{{Property::Title, b}, {Property::Title, a}} << false;
        QTest::newRow("a value more on one side") << Entries{{Property::Title, a}} << Entries{{Property::Title, a}, {Property::Title, a}} << false;
        QTest::newRow("same value under another property") << Entries{{Property::Title, a}} << Entries{{Property::Artist, a}} << false;
        QTest::newRow("both empty") << Entries{} << Entries{} << true;
    }

    void equality()
    {
        QFETCH(Entries, left);
        QFETCH(Entries, right);
        QFETCH(bool, equal);

        // Path and type differ in every row, so the rows expecting true show that equality ignores
        // both.
        WriteData first(QStringLiteral("/one.mp3"), QStringLiteral("audio/mpeg"));
        WriteData second(QStringLiteral("/two.ogg"), QStringLiteral("audio/ogg"));
        for (const auto &entry : qAsConst(left)) {
            first.add(entry.first, entry.second);
        }
        for (const auto &entry : qAsConst(right)) {
            second.add(entry.first, entry.second);
        }
        // Only one side gets an image, which shows that images do not count in the comparison
        // either.
        second.addImageData({{EmbeddedImageData::FrontCover, QByteArrayLiteral("picture")}});
        QCOMPARE(first == second, equal);
        QCOMPARE(second == first, equal);
    }

    void imagesReplacedAsAWhole()
    {
        WriteData data(QStringLiteral("/nowhere/a.mp3"), QStringLiteral("audio/mpeg"));
        data.addImageData({{EmbeddedImageData::FrontCover, QByteArrayLiteral("front")}});
        const QMap<EmbeddedImageData::ImageType, QByteArray> back{{EmbeddedImageData::BackCover, QByteArrayLiteral("back")}};
        // The second call drops the front cover instead of adding to it, so a caller must pass all
        // images at once.
        data.addImageData(back);
        QCOMPARE(data.imageData(), back);
    }

    void copiesAreIndependent()
    {
        WriteData original(QStringLiteral("/a.mp3"), QStringLiteral("audio/mpeg"));
        original.add(Property::Title, QStringLiteral("A"));
        original.addImageData({{EmbeddedImageData::FrontCover, QByteArrayLiteral("front")}});

        WriteData copy(original);
        WriteData assigned(QStringLiteral("/b.ogg"), QStringLiteral("audio/ogg"));
        // This artist must vanish on assignment; if assignment merged, the comparison of the
        // entries below would fail.
        assigned.add(Property::Artist, QStringLiteral("gone"));
        assigned = original;
        for (WriteData *other : {&copy, &assigned}) {
            QCOMPARE(other->inputUrl(), original.inputUrl());
            QCOMPARE(other->inputMimetype(), original.inputMimetype());
            QCOMPARE(entries(other->properties()), entries(original.properties()));
            QCOMPARE(other->imageData(), original.imageData());
            // Changes each copy after its comparison. The checks after the loop then find the
            // original still with its single title and single image.
            other->add(Property::Title, QStringLiteral("B"));
            other->addImageData({});
        }
        // The parentheses keep the commas inside the braces from splitting the QCOMPARE macro's
        // arguments.
        QCOMPARE(entries(original.properties()), (Entries{{Property::Title, QStringLiteral("A")}}));
        QCOMPARE(original.imageData().size(), 1);
    }
};

QTEST_GUILESS_MAIN(WriteDataTest)

#include "writedatatest.moc"
