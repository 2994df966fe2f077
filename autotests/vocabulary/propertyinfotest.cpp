/*
 * Checks the property table through its public face: lookup by number and by name, the fallback
 * row, labels, value types and use from several threads. Slots ending in _data fill a table, and
 * Qt Test then calls the slot of the same name once per row, where QFETCH reads the columns back
 * by name and type. Enumerators travel through the columns as int and are cast back to build a
 * PropertyInfo. The expected counts and names are written out here, so adding a property means
 * changing these numbers too.
 */
#include <velmora/vocabulary.h>

#include <QSet>
#include <QTest>

#include <thread>
#include <vector>

using namespace Velmora;

class PropertyInfoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tableInvariants();
    void enumeratorsMatchNames();
    void fromName_data();
    void fromName();
    void fallbackRow_data();
    void fallbackRow();
    void equality();
    void allNamesIsACopy();
    void valueTypes_data();
    void valueTypes();
    void labels_data();
    void labels();
    void concurrentFirstUse();
};

void PropertyInfoTest::tableInvariants()
{
    const QStringList names = PropertyInfo::allNames();
    // The fallback row "empty" is not listed, so the count equals the highest enumerator,
    // Description = 78.
    QCOMPARE(names.size(), 78);
    // A set drops duplicates, so a name listed twice would bring this size below 78.
    QCOMPARE(QSet<QString>(names.cbegin(), names.cend()).size(), 78);
    QVERIFY(!names.contains(QStringLiteral("empty")));
    QCOMPARE(names.mid(0, 4), (QStringList{QStringLiteral("album"), QStringLiteral("albumArtist"), QStringLiteral("artist"), QStringLiteral("aspectRatio")}));
    // mid(76) runs to the end of the list, which for 78 names is the entries at index 76 and 77.
    QCOMPARE(names.mid(76), (QStringList{QStringLiteral("originEmailSender"), QStringLiteral("originEmailMessageId")}));

    QStringList indexed;
    QSet<int> properties;
    for (const QString &name : names) {
        const PropertyInfo info = PropertyInfo::fromName(name);
        // Each listed name has to lead back to a row with the same spelling; a name missing from
        // the lookup would come back as "empty".
        QCOMPARE(info.name(), name);
        properties.insert(info.property());
        if (info.shouldBeIndexed()) {
            indexed.append(name);
        }
    }
    // Every enumerator from 1 to 78 has exactly one row.
    QCOMPARE(properties.size(), 78);
    // Together with the 78 distinct values above, this shows that no listed name fell through to
    // the fallback row.
    QVERIFY(!properties.contains(Property::Empty));
    const QStringList expectedIndexed = {
        QStringLiteral("album"), QStringLiteral("albumArtist"), QStringLiteral("artist"), QStringLiteral("author"),
        QStringLiteral("composer"), QStringLiteral("genre"), QStringLiteral("lyricist"), QStringLiteral("publisher"),
        QStringLiteral("label"), QStringLiteral("title"), QStringLiteral("location"), QStringLiteral("performer"),
        QStringLiteral("ensemble"), QStringLiteral("arranger"), QStringLiteral("conductor"), QStringLiteral("compilation"),
        QStringLiteral("license"), QStringLiteral("lyrics"),
    };
    // List comparison includes the order, so the expected names stand in table order, which is not
    // alphabetical: "title" comes before "location".
    QCOMPARE(indexed, expectedIndexed);
}

void PropertyInfoTest::enumeratorsMatchNames()
{
    // A sample across the table: the enumerator value is what files and helpers exchange.
    QCOMPARE(int(Property::BitRate), 1);
    QCOMPARE(int(Property::Album), 10);
    QCOMPARE(int(Property::PhotoGpsLatitude), 49);
    // The value says nothing about the place in the name list: this one is 61 but comes last
    // there, while Album is 10 and comes first.
    QCOMPARE(int(Property::OriginEmailMessageId), 61);
    QCOMPARE(int(Property::Description), 78);
    QCOMPARE(PropertyInfo(Property::AlbumArtist).name(), QStringLiteral("albumArtist"));
    QCOMPARE(PropertyInfo(Property::PhotoFNumber).name(), QStringLiteral("photoFNumber"));
    QCOMPARE(PropertyInfo(Property::TranslationLastUpDate).name(), QStringLiteral("translationLastUpDate"));
    QCOMPARE(PropertyInfo(Property::Description).name(), QStringLiteral("description"));
}

// The name column is the text looked up and canonical is the spelling the row itself carries, so
// "BITRATE" has to come back as "bitRate".
void PropertyInfoTest::fromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("property");
    QTest::addColumn<QString>("canonical");

    QTest::newRow("exact spelling") << "bitRate" << int(Property::BitRate) << "bitRate";
    QTest::newRow("lower case") << "bitrate" << int(Property::BitRate) << "bitRate";
    QTest::newRow("upper case") << "BITRATE" << int(Property::BitRate) << "bitRate";
    QTest::newRow("capital D of UpDate") << "translationlastupdate" << int(Property::TranslationLastUpDate) << "translationLastUpDate";
    QTest::newRow("ISO in the middle") << "photoisospeedratings" << int(Property::PhotoISOSpeedRatings) << "photoISOSpeedRatings";
    QTest::newRow("title in capitals") << "TITLE" << int(Property::Title) << "title";
    QTest::newRow("empty text") << "" << int(Property::Empty) << "empty";
    QTest::newRow("leading blank is not trimmed") << " title" << int(Property::Empty) << "empty";
    // The result is the same whether the name is matched or falls back, so a caller cannot tell
    // "empty" from an unknown name.
    QTest::newRow("the fallback name") << "empty" << int(Property::Empty) << "empty";
    QTest::newRow("unknown name") << "frobnication" << int(Property::Empty) << "empty";
    // U+212A is outside ASCII but its Unicode lower case is the plain letter k, so the text folds
    // to "keywords". Folding only A to Z would miss this row.
    QTest::newRow("Kelvin sign lower-cases to k") << QStringLiteral("\u212Aeywords") << int(Property::Keywords) << "keywords";
    QTest::newRow("non-ASCII unknown name") << QStringLiteral("tïtle") << int(Property::Empty) << "empty";
    QTest::newRow("longer than any name") << QString(200, QLatin1Char('a')) << int(Property::Empty) << "empty";
}

void PropertyInfoTest::fromName()
{
    QFETCH(QString, name);
    QFETCH(int, property);
    QFETCH(QString, canonical);
    const PropertyInfo info = PropertyInfo::fromName(name);
    QCOMPARE(int(info.property()), property);
    QCOMPARE(info.name(), canonical);
}

// Covers the empty value itself and numbers on both sides of the valid range 1 to 78.
void PropertyInfoTest::fallbackRow_data()
{
    QTest::addColumn<int>("property");
    QTest::newRow("Property::Empty") << int(Property::Empty);
    QTest::newRow("one past the last value") << 79;
    QTest::newRow("negative value") << -1;
    QTest::newRow("far out of range") << (1 << 30);
}

void PropertyInfoTest::fallbackRow()
{
    QFETCH(int, property);
    const PropertyInfo info(static_cast<Property::Property>(property));
    QVERIFY(info == PropertyInfo());
    // The number passed in is not kept: 79 reads back as 0. TypeInfo behaves differently and keeps
    // an unknown number.
    QCOMPARE(int(info.property()), 0);
    QCOMPARE(info.name(), QStringLiteral("empty"));
    QCOMPARE(info.displayName(), QStringLiteral("Empty"));
    QCOMPARE(int(info.valueType()), int(QMetaType::UnknownType));
    QVERIFY(!info.shouldBeIndexed());
    // With no property to pick a format, the text comes back unchanged.
    QCOMPARE(info.formatAsDisplayString(QStringLiteral("x")), QStringLiteral("x"));
}

void PropertyInfoTest::equality()
{
    const PropertyInfo title(Property::Title);
    QVERIFY(title == PropertyInfo::fromName(QStringLiteral("TITLE")));
    QVERIFY(!(title == PropertyInfo(Property::Subject)));
    // Starts as another property so that the assignment has something to replace.
    PropertyInfo copy(Property::Subject);
    copy = title;
    QVERIFY(copy == title);
    QCOMPARE(copy.name(), QStringLiteral("title"));
}

void PropertyInfoTest::allNamesIsACopy()
{
    QStringList names = PropertyInfo::allNames();
    // QStringList is implicitly shared, so clear() detaches this list from any other holder of the
    // data; the later calls must still give 78 names.
    names.clear();
    names.append(QStringLiteral("changed"));
    QCOMPARE(PropertyInfo::allNames().size(), 78);
    QCOMPARE(PropertyInfo::allNames().first(), QStringLiteral("album"));
}

void PropertyInfoTest::valueTypes_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<int>("type");
    QTest::newRow("string") << int(Property::Title) << int(QMetaType::QString);
    QTest::newRow("int") << int(Property::Duration) << int(QMetaType::Int);
    QTest::newRow("double") << int(Property::PhotoGpsAltitude) << int(QMetaType::Double);
    QTest::newRow("date-time") << int(Property::PhotoDateTimeOriginal) << int(QMetaType::QDateTime);
    QTest::newRow("url") << int(Property::OriginUrl) << int(QMetaType::QUrl);
    // The name suggests a date, yet the value type is a string, so callers get text and not a
    // QDateTime.
    QTest::newRow("date held as text") << int(Property::TranslationLastUpDate) << int(QMetaType::QString);
    QTest::newRow("opus number") << int(Property::Opus) << int(QMetaType::Int);
}

void PropertyInfoTest::valueTypes()
{
    QFETCH(int, property);
    QFETCH(int, type);
    QCOMPARE(int(PropertyInfo(static_cast<Property::Property>(property)).valueType()), type);
}

void PropertyInfoTest::labels_data()
{
    QTest::addColumn<int>("property");
    QTest::addColumn<QString>("label");
    QTest::newRow("bitrate spelled as one word") << int(Property::BitRate) << "Bitrate";
    QTest::newRow("generator") << int(Property::Generator) << "Document Generated By";
    QTest::newRow("translation author") << int(Property::TranslationLastAuthor) << "Author";
    // Two properties share the label "Author", so a label cannot serve as a key to find a
    // property.
    QTest::newRow("document author") << int(Property::Author) << "Author";
    QTest::newRow("35 mm focal length") << int(Property::PhotoFocalLengthIn35mmFilm) << "Focal Length 35mm";
    QTest::newRow("template date") << int(Property::TranslationTemplateDate) << "Template Creation";
}

void PropertyInfoTest::labels()
{
    QFETCH(int, property);
    QFETCH(QString, label);
    QCOMPARE(PropertyInfo(static_cast<Property::Property>(property)).displayName(), label);
}

void PropertyInfoTest::concurrentFirstUse()
{
    // The lookup map and the name list are built once even when first used from several threads.
    std::vector<std::thread> threads;
    // Sized before the threads start, so the vector does not reallocate and each thread writes
    // only its own element without a lock. A slot left at -1 would fail the comparison below.
    std::vector<int> found(8, -1);
    for (int i = 0; i < 8; ++i) {
        // The index is captured by value because the loop changes i while the threads run.
        threads.emplace_back([i, &found] {
            // One int carries both results, the enumerator found and the list size. They are
            // compared later on the main thread, as a failing QCOMPARE in here would only return
            // from the lambda.
            found[i] = PropertyInfo::fromName(QStringLiteral("ALBUMARTIST")).property() + PropertyInfo::allNames().size();
        });
    }
    // Joining comes before reading the results, as it makes the threads' writes visible here. A
    // std::thread destroyed while still joinable would end the program.
    for (auto &thread : threads) {
        thread.join();
    }
    for (int value : found) {
        QCOMPARE(value, int(Property::AlbumArtist) + 78);
    }
}

QTEST_GUILESS_MAIN(PropertyInfoTest)
#include "propertyinfotest.moc"
