/*
 * Pins down how SimpleExtractionResult gathers what extractors report and what survives copying,
 * assignment and comparison. The tests fill fresh results through the adding methods and read them
 * back through the getters, so no state passes from one test to the next. Properties, text, types
 * and warnings accumulate, while images are replaced as a whole. Two tests are driven by tables:
 * the function ending in _data supplies the rows and Qt Test runs the body of the same name once
 * per row. The paths are plain strings that the result is expected to hand back.
 */
#include <velmora/extraction.h>

#include <QTest>

#include <functional>

using namespace Velmora;

using Filler = std::function<void(SimpleExtractionResult &)>;
// Test tables store their cells by meta-type, so Filler has to be registered before
// addColumn<Filler>() and QFETCH can use it. The macro must stay at global scope.
Q_DECLARE_METATYPE(Filler)

class ExtractionResultTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newResultIsEmptyAndKeepsItsInput()
    {
        // Flags passed explicitly stand alone: the result reports RequestImages and does not add
        // the default flags to it.
        const SimpleExtractionResult result(QStringLiteral("/tmp/a.mp3"), QStringLiteral("audio/mpeg"), ExtractionResult::RequestImages);
        QVERIFY(result.properties().isEmpty());
        // QString's comparison treats null and empty as equal, so either one passes here.
        QCOMPARE(result.text(), QString());
        QVERIFY(result.types().isEmpty());
        QVERIFY(result.imageData().isEmpty());
        QCOMPARE(result.inputUrl(), QStringLiteral("/tmp/a.mp3"));
        QCOMPARE(result.inputMimetype(), QStringLiteral("audio/mpeg"));
        QCOMPARE(result.inputFlags(), ExtractionResult::Flags(ExtractionResult::RequestImages));

        const SimpleExtractionResult defaults(QStringLiteral("/tmp/b"));
        QCOMPARE(defaults.inputFlags(), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        // Fixes the combined mask as a number: a change to the flag values that alters it fails
        // here.
        QCOMPARE(int(ExtractionResult::ExtractEverything), 7);
    }

    // Every piece gains one space after it, including the last, so "a" and "b" become "a " + "b "
    // = "a b ".
    void appendAddsATrailingSpace_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two letters") << QStringList{QStringLiteral("a"), QStringLiteral("b")} << QStringLiteral("a b ");
        // An empty piece is not skipped: "" plus the added space gives " ", which differs from
        // never calling append().
        QTest::newRow("one empty piece is a lone space") << QStringList{QString()} << QStringLiteral(" ");
        QTest::newRow("nothing appended is no text") << QStringList{} << QString();
        // Of the two spaces before "y", one ends the piece " x " and the other is the one append()
        // added. Nothing is trimmed or collapsed.
        QTest::newRow("spaces inside pieces are kept")
            << QStringList{QStringLiteral(" x "), QStringLiteral("y")} << QStringLiteral(" x  y ");
    }

    void appendAddsATrailingSpace()
    {
        QFETCH(QStringList, pieces);
        QFETCH(QString, expected);
        SimpleExtractionResult result(QStringLiteral("/f"));
        // qAsConst keeps the loop from detaching the fetched list, which would copy it for
        // nothing.
        for (const QString &piece : qAsConst(pieces)) {
            result.append(piece);
        }
        QCOMPARE(result.text(), expected);
    }

    void newestValueOfAPropertyComesFirst()
    {
        SimpleExtractionResult result(QStringLiteral("/f"));
        result.add(Property::Title, QStringLiteral("x"));
        result.add(Property::Album, QStringLiteral("an album"));
        result.add(Property::Title, QStringLiteral("y"));
        result.add(Property::Title, QStringLiteral("x"));

        const PropertyValueMap properties = result.properties();
        // Equal pairs are not merged: three Title entries, two of them "x", and one Album make 4.
        QCOMPARE(properties.size(), 4);
        QCOMPARE(properties.value(Property::Title), QVariant(QStringLiteral("x")));
        // The parentheses keep the commas of the braced list from being read as separators between
        // the macro's arguments.
        QCOMPARE(properties.values(Property::Title),
                 (QVariantList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("x")}));
        // Ordered by the property's value: Album (1) before Title.
        QCOMPARE(properties.firstKey(), Property::Album);
        // The overload taking MultiMap has to agree with the plain call entry for entry.
        QCOMPARE(result.properties(MultiMap), properties);
    }

    // The map hands out the values of one key newest first, so propertiesInTableOrder() has to
    // turn them round while grouping: "second", "first" under Title comes back as "first",
    // "second". Five added values end up in three groups.
    void tableOrderWithValuesOldestFirst()
    {
        SimpleExtractionResult result(QStringLiteral("/f"));
        result.add(Property::Composer, QStringLiteral("first composer"));
        result.add(Property::Title, QStringLiteral("first"));
        result.add(Property::Description, QStringLiteral("a description"));
        result.add(Property::Composer, QStringLiteral("second composer"));
        result.add(Property::Title, QStringLiteral("second"));
        // The table puts description before composer although the enumeration does not.
        const QVector<PropertyValues> expected{
            {Property::Description, {QStringLiteral("a description")}},
            {Property::Composer, {QStringLiteral("first composer"), QStringLiteral("second composer")}},
            {Property::Title, {QStringLiteral("first"), QStringLiteral("second")}},
        };
        QCOMPARE(propertiesInTableOrder(result.properties()), expected);
        // Properties without values get no group, so an empty map gives an empty list and not a
        // row per table entry.
        QVERIFY(propertiesInTableOrder(PropertyValueMap()).isEmpty());
    }

    // Types form a list, not a set: a reader that wants distinct types has to remove the repeats
    // itself.
    void typesKeepDuplicatesInOrder()
    {
        SimpleExtractionResult result(QStringLiteral("/f"));
        result.addType(Type::Audio);
        result.addType(Type::Video);
        result.addType(Type::Audio);
        QCOMPARE(result.types(), (QList<Type::Type>{Type::Audio, Type::Video, Type::Audio}));
    }

    // Despite its name, addImageData() discards what an earlier call stored. After the front and
    // then the back cover, only the back is left, so an extractor with several images must pass
    // them in one map.
    void addImageDataReplacesTheImages()
    {
        SimpleExtractionResult result(QStringLiteral("/f"));
        result.addImageData({{EmbeddedImageData::FrontCover, "front"}});
        result.addImageData({{EmbeddedImageData::BackCover, "back"}});
        const QMap<EmbeddedImageData::ImageType, QByteArray> expected{{EmbeddedImageData::BackCover, "back"}};
        QCOMPARE(result.imageData(), expected);
    }

    // A caller learns from the result, not from the log, that a file could not be read.
    void warningsAreKeptOnceInOrder()
    {
        SimpleExtractionResult result(QStringLiteral("/f"));
        QVERIFY(result.warnings().isEmpty());
        // A repeated message is dropped and the first one keeps its place, so three calls leave
        // two warnings.
        result.addWarning(QStringLiteral("Cannot read the image"));
        result.addWarning(QStringLiteral("Not a regular file"));
        result.addWarning(QStringLiteral("Cannot read the image"));
        const QStringList expected{QStringLiteral("Cannot read the image"), QStringLiteral("Not a regular file")};
        QCOMPARE(result.warnings(), expected);
        QCOMPARE(SimpleExtractionResult(result).warnings(), expected);
        // A warning is no finding: adding one leaves properties and types empty.
        QVERIFY(result.properties().isEmpty() && result.types().isEmpty());
    }

    void copyTakesEverythingAssignmentOnlyTheFindings()
    {
        SimpleExtractionResult a(QStringLiteral("/a"), QStringLiteral("audio/mpeg"), ExtractionResult::RequestImages);
        a.add(Property::Title, QStringLiteral("A title"));
        a.append(QStringLiteral("A text"));
        a.addType(Type::Audio);
        a.addImageData({{EmbeddedImageData::FrontCover, "A cover"}});

        const SimpleExtractionResult copy(a);
        QCOMPARE(copy.inputUrl(), QStringLiteral("/a"));
        QCOMPARE(copy.inputMimetype(), QStringLiteral("audio/mpeg"));
        QCOMPARE(copy.inputFlags(), ExtractionResult::Flags(ExtractionResult::RequestImages));
        QCOMPARE(copy.imageData(), a.imageData());
        QVERIFY(copy == a);

        SimpleExtractionResult b(QStringLiteral("/b"), QStringLiteral("text/plain"));
        b.add(Property::Author, QStringLiteral("B author"));
        b.addImageData({{EmbeddedImageData::BackCover, "B cover"}});
        // Assignment replaces properties, text and types rather than merging them, so "B author"
        // is gone afterwards. The input and the images of b stay, which is why its back cover
        // survives although a holds a front cover.
        b = a;
        QCOMPARE(b.inputUrl(), QStringLiteral("/b"));
        QCOMPARE(b.inputMimetype(), QStringLiteral("text/plain"));
        QCOMPARE(b.inputFlags(), ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText);
        QCOMPARE(b.imageData().keys(), QList<EmbeddedImageData::ImageType>{EmbeddedImageData::BackCover});
        QCOMPARE(b.properties(), a.properties());
        // The text is taken over as stored, with the one space append() gave it; assignment adds
        // no second one.
        QCOMPARE(b.text(), QStringLiteral("A text "));
        QCOMPARE(b.types(), QList<Type::Type>{Type::Audio});
    }

    void equalityComparesFindingsOnly_data()
    {
        QTest::addColumn<Filler>("fillLeft");
        QTest::addColumn<Filler>("fillRight");
        QTest::addColumn<bool>("equal");

        // The strings are captured by value because the returned Filler runs later, in the test
        // body, when the references first and second are no longer valid.
        const auto titles = [](const QString &first, const QString &second) {
            return Filler([=](SimpleExtractionResult &r) {
                r.add(Property::Title, first);
                r.add(Property::Title, second);
            });
        };
        // Cells must have exactly the column's type, so a bare lambda has to become a Filler
        // before it is streamed into a row.
        const Filler nothing = [](SimpleExtractionResult &) {};
        QTest::newRow("same values added in the same order") << titles(QStringLiteral("x"), QStringLiteral("y"))
                                                             << titles(QStringLiteral("x"), QStringLiteral("y")) << true;
        // Order counts within a property: adding x then y reads back as y, x, the other side as x,
        // y.
        QTest::newRow("same values added in opposite orders")
            << titles(QStringLiteral("x"), QStringLiteral("y")) << titles(QStringLiteral("y"), QStringLiteral("x")) << false;
        QTest::newRow("one value more") << titles(QStringLiteral("x"), QStringLiteral("y"))
                                        << Filler([](SimpleExtractionResult &r) { r.add(Property::Title, QStringLiteral("x")); })
                                        << false;
        QTest::newRow("same value under another property")
            << Filler([](SimpleExtractionResult &r) { r.add(Property::Title, QStringLiteral("x")); })
            << Filler([](SimpleExtractionResult &r) { r.add(Property::Album, QStringLiteral("x")); }) << false;
        QTest::newRow("text differing in case")
            << Filler([](SimpleExtractionResult &r) { r.append(QStringLiteral("Text")); })
            << Filler([](SimpleExtractionResult &r) { r.append(QStringLiteral("text")); }) << false;
        QTest::newRow("types in another order")
            << Filler([](SimpleExtractionResult &r) { r.addType(Type::Audio), r.addType(Type::Video); })
            << Filler([](SimpleExtractionResult &r) { r.addType(Type::Video), r.addType(Type::Audio); }) << false;
        // Images take no part in the comparison: one side has an image, the other none, and they
        // are still equal.
        QTest::newRow("images differ") << Filler([](SimpleExtractionResult &r) { r.addImageData({{EmbeddedImageData::Other, "x"}}); })
                                       << nothing << true;
    }

    void equalityComparesFindingsOnly()
    {
        QFETCH(Filler, fillLeft);
        QFETCH(Filler, fillRight);
        QFETCH(bool, equal);
        // Different input on each side: it must not count.
        SimpleExtractionResult left(QStringLiteral("/left"), QStringLiteral("audio/mpeg"), ExtractionResult::RequestImages);
        SimpleExtractionResult right(QStringLiteral("/right"), QStringLiteral("video/mp4"), ExtractionResult::ExtractEverything);
        fillLeft(left);
        fillRight(right);
        // Both directions are checked because a comparison that walked only one side's values
        // could miss the extra one in "one value more".
        QCOMPARE(left == right, equal);
        QCOMPARE(right == left, equal);
    }
};

// The class is declared in a .cpp file, so the moc output must be included below for its
// meta-object code to be built.
QTEST_GUILESS_MAIN(ExtractionResultTest)
#include "extractionresulttest.moc"
