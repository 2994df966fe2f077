#include "gzipstream.h"
#include "gzipped.h"

#include <QTest>

using namespace Velmora;
using namespace PluginTest;

namespace
{
// A source handing out @p bytes in pieces of at most @p piece bytes.
GzipStream::Source pieces(const QByteArray &bytes, int piece = 7)
{
    auto at = std::make_shared<int>(0);
    return [bytes, piece, at](qint64 maxBytes) {
        const QByteArray chunk = bytes.mid(*at, int(qMin<qint64>(maxBytes, piece)));
        *at += chunk.size();
        return chunk;
    };
}

QByteArray readAll(GzipStream &stream, qint64 piece = 5)
{
    QByteArray all;
    for (QByteArray chunk = stream.read(piece); !chunk.isEmpty(); chunk = stream.read(piece)) {
        all += chunk;
    }
    return all;
}
}

class GzipStreamTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What a stream inflates to, read in small pieces from small pieces, and
    // whether it ended on damage; what came before the damage is still given.
    void testInflatesAndTellsDamage_data()
    {
        QTest::addColumn<QByteArray>("compressed");
        QTest::addColumn<QByteArray>("inflated");
        QTest::addColumn<bool>("damaged");

        const QByteArray text = QByteArray("Hello, compressed world. ").repeated(400);
        const QByteArray sound = gzipped(text);
        QTest::newRow("a sound stream") << sound << text << false;
        QTest::newRow("an empty stream") << gzipped(QByteArray()) << QByteArray() << false;
        QTest::newRow("only the first of two members") << sound + gzipped("second") << text << false;
        QTest::newRow("a wrong checksum") << withWrongChecksum(sound) << text << true;
        QTest::newRow("cut before its trailer") << sound.left(sound.size() - 8) << text << true;
        QTest::newRow("a header and nothing more") << sound.left(10) << QByteArray() << true;
        QTest::newRow("no gzip at all") << QByteArray("plain text, not compressed") << QByteArray() << true;
        QTest::newRow("nothing") << QByteArray() << QByteArray() << true;
    }

    void testInflatesAndTellsDamage()
    {
        QFETCH(QByteArray, compressed);
        QFETCH(QByteArray, inflated);
        QFETCH(bool, damaged);
        GzipStream stream(pieces(compressed));
        QCOMPARE(readAll(stream), inflated);
        QCOMPARE(stream.isDamaged(), damaged);
    }

    // A stream cut in the middle gives a prefix of its bytes, then ends damaged.
    void testCutStreamGivesAPrefix()
    {
        const QByteArray text = QByteArray("0123456789abcdef").repeated(4096);
        const QByteArray sound = gzipped(text.left(text.size() / 2), "", 0, text.mid(text.size() / 2));
        GzipStream stream(pieces(sound.left(sound.size() / 2), 512));
        const QByteArray prefix = readAll(stream, 1000);
        QVERIFY(!prefix.isEmpty() && prefix.size() < text.size());
        QVERIFY(text.startsWith(prefix));
        QVERIFY(stream.isDamaged());
    }

    // The damage past what a reader needed is found by reading to the end, within
    // a bound: a stream longer than the bound is not taken for damaged.
    void testReadToEnd()
    {
        const QByteArray text = QByteArray(100000, 'x');
        GzipStream checked(pieces(withWrongChecksum(gzipped(text)), 4096));
        QCOMPARE(checked.read(10), QByteArray(10, 'x'));
        QVERIFY(!checked.isDamaged());
        checked.readToEnd();
        QVERIFY(checked.isDamaged());

        GzipStream longer(pieces(withWrongChecksum(gzipped(text)), 4096));
        longer.read(10);
        longer.readToEnd(1000);
        QVERIFY(!longer.isDamaged());
    }

    // A small file that inflates without end costs what the reader asks for, no more.
    void testReadsOnlyWhatIsAskedFor()
    {
        const QByteArray bomb = gzipped(QByteArray(), QByteArray(1 << 20, '\0'), 200);
        qint64 taken = 0;
        GzipStream stream([&](qint64 maxBytes) {
            const QByteArray chunk = bomb.mid(int(taken), int(maxBytes));
            taken += chunk.size();
            return chunk;
        });
        QCOMPARE(stream.read(1 << 20).size(), 1 << 20);
        QVERIFY2(taken < bomb.size() / 2, qPrintable(QStringLiteral("%1 of %2 bytes").arg(taken).arg(bomb.size())));
        QVERIFY(!stream.isDamaged());
    }

    void testChoosesByTheFirstBytes()
    {
        const QByteArray plain = "<svg/>";
        std::shared_ptr<GzipStream> stream;
        GzipStream::Source source = GzipStream::inflatedWhenGzip(plain, pieces(plain), &stream);
        QVERIFY(!stream);
        QCOMPARE(source(100), plain);

        const QByteArray compressed = gzipped(plain);
        source = GzipStream::inflatedWhenGzip(compressed.left(2), pieces(compressed), &stream);
        QVERIFY(stream);
        QCOMPARE(source(100) + source(100), plain);
    }
};

QTEST_GUILESS_MAIN(GzipStreamTest)
#include "gzipstreamtest.moc"
