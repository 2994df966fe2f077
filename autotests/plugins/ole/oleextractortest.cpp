#include "plugintest.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
QString mimeTypeOf(const QString &name)
{
    if (name.endsWith(QLatin1String(".xls"))) {
        return QStringLiteral("application/vnd.ms-excel");
    }
    if (name.endsWith(QLatin1String(".ppt"))) {
        return QStringLiteral("application/vnd.ms-powerpoint");
    }
    if (name.endsWith(QLatin1String(".vsd"))) {
        return QStringLiteral("application/vnd.visio");
    }
    if (name.endsWith(QLatin1String(".dot"))) {
        return QStringLiteral("application/msword-template");
    }
    return QStringLiteral("application/msword");
}
}

class OleExtractorTest : public QObject, private LoadedExtractor
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(load(pluginFile()), qPrintable(loadError()));
    }

    void testProperties_data()
    {
        addPropertyColumns();
        const auto row = addPropertyRow;
        row("Word: title", "letter.doc", Property::Title, QStringLiteral("Quarterly Letter"));
        row("Word: subject", "letter.doc", Property::Subject, QStringLiteral("Accounts"));
        row("Word: author beyond ASCII", "letter.doc", Property::Author, QStringLiteral("Grete Müller"));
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
    }

    void testProperties()
    {
        QFETCH(QString, file);
        const SimpleExtractionResult result = extract(fixture(file), mimeTypeOf(file));
        verifyPropertyRow(result.properties());
        QCOMPARE(result.warnings(), QStringList());
    }

    void testKeywords()
    {
        const SimpleExtractionResult result =
            extract(fixture(QStringLiteral("letter.doc")), QStringLiteral("application/msword"));
        QCOMPARE(result.properties().values(Property::Keywords).size(), 2);
        QVERIFY(result.properties().values(Property::Keywords).contains(QStringLiteral("finance")));
        QVERIFY(result.properties().values(Property::Keywords).contains(QStringLiteral("letters")));
    }

    // The type comes from the stream of the application that wrote the file, so
    // that a compound file typed only as OLE2 storage gets it too.
    void testType_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("mimetype");
        QTest::addColumn<int>("type");
        QTest::newRow("Word") << "letter.doc"
                              << "application/msword" << int(Type::Document);
        QTest::newRow("Excel as OLE2 storage") << "budget.xls"
                                               << "application/x-ole-storage" << int(Type::Spreadsheet);
        QTest::newRow("PowerPoint") << "slides.ppt"
                                    << "application/vnd.ms-powerpoint" << int(Type::Presentation);
    }

    void testType()
    {
        QFETCH(QString, file);
        QFETCH(QString, mimetype);
        QFETCH(int, type);
        const SimpleExtractionResult result = extract(fixture(file), mimetype);
        QCOMPARE(result.types(), QList<Type::Type>{Type::Type(type)});
        QCOMPARE(result.properties().isEmpty(), false);
    }

    // A file of a served type that cannot be read gets a warning, never a silent empty record.
    void testUnreadable_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fixtureName");
        QTest::newRow("not a compound file") << QByteArray("PK\x03\x04 not an OLE2 file at all") << QString();
        QTest::newRow("compound header, then noise")
            << QByteArray("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) + garbage(4096 - 8) << QString();
        QTest::newRow("damaged summary information") << QByteArray() << QStringLiteral("damaged.doc");
    }

    void testUnreadable()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fixtureName);
        QTemporaryDir dir;
        QString path = fixture(fixtureName);
        if (fixtureName.isEmpty()) {
            path = dir.filePath(QStringLiteral("broken.doc"));
            QVERIFY(writeFile(path, content));
        }
        const SimpleExtractionResult result = extract(path, QStringLiteral("application/msword"));
        QCOMPARE(result.warnings().size(), 1);
        QCOMPARE(result.properties().value(Property::Title), QVariant());
    }
};

QTEST_GUILESS_MAIN(OleExtractorTest)

#include "oleextractortest.moc"
