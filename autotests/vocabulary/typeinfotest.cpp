/*
 * Checks that TypeInfo gives the right name and label for a type, finds a type by name without
 * regard to case, and can be copied. Unknown names lead to Type::Empty, whereas an unknown number
 * is kept as it is.
 */
#include <velmora/vocabulary.h>

#include <QTest>

using namespace Velmora;

class TypeInfoTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void names_data();
    void names();
    void fromName_data();
    void fromName();
    void outOfRange();
    void copies();
};

void TypeInfoTest::names_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("label");
    // Type::Empty does have a name, so code that wants to hide it has to test the label or the
    // type.
    QTest::newRow("empty has a lower-case name and no label") << int(Type::Empty) << "empty" << "";
    QTest::newRow("archive") << int(Type::Archive) << "Archive" << "Archive";
    QTest::newRow("audio") << int(Type::Audio) << "Audio" << "Audio";
    QTest::newRow("text") << int(Type::Text) << "Text" << "Text";
    QTest::newRow("folder") << int(Type::Folder) << "Folder" << "Folder";
}

void TypeInfoTest::names()
{
    QFETCH(int, type);
    QFETCH(QString, name);
    QFETCH(QString, label);
    const TypeInfo info(static_cast<Type::Type>(type));
    QCOMPARE(int(info.type()), type);
    QCOMPARE(info.name(), name);
    QCOMPARE(info.displayName(), label);
}

void TypeInfoTest::fromName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("type");
    QTest::newRow("lower case") << "audio" << int(Type::Audio);
    QTest::newRow("exact") << "Presentation" << int(Type::Presentation);
    // Gives the same type as an unknown name, so the result does not show whether the text was
    // recognised.
    QTest::newRow("empty in capitals") << "EMPTY" << int(Type::Empty);
    QTest::newRow("trailing blank is not trimmed") << "Folder " << int(Type::Empty);
    QTest::newRow("unknown") << "Sculpture" << int(Type::Empty);
}

void TypeInfoTest::fromName()
{
    QFETCH(QString, name);
    QFETCH(int, type);
    QCOMPARE(int(TypeInfo::fromName(name).type()), type);
}

void TypeInfoTest::outOfRange()
{
    // A number without a type keeps its value but has neither name nor label, and differs from
    // Type::Empty, which is named "empty".
    const TypeInfo info(static_cast<Type::Type>(10));
    QCOMPARE(int(info.type()), 10);
    QVERIFY(info.name().isEmpty());
    QVERIFY(info.displayName().isEmpty());
    QVERIFY(!(info == TypeInfo(Type::Empty)));
}

void TypeInfoTest::copies()
{
    auto source = std::make_unique<TypeInfo>(Type::Video);
    const TypeInfo copy(*source);
    TypeInfo assigned(Type::Empty);
    assigned = *source;
    QVERIFY(copy == *source);
    // The source is destroyed before the copies are read, so they must not depend on the original
    // object.
    source.reset();
    QCOMPARE(copy.name(), QStringLiteral("Video"));
    QCOMPARE(assigned.displayName(), QStringLiteral("Video"));
    QVERIFY(copy == assigned);
}

QTEST_GUILESS_MAIN(TypeInfoTest)
#include "typeinfotest.moc"
