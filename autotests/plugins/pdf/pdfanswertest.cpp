// The PDF helper's answer is printed from signal handlers and read by the
// library up to 64 MiB: it must stay one valid JSON object however it ends.
#include "answer_p.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

using VelmoraPdf::Answer;

namespace
{
const QJsonObject Metadata{{QStringLiteral("title"), QStringLiteral("Kept")}, {QStringLiteral("pageCount"), 1}};

// Runs @p build in a child process whose standard output is captured; the
// child's end is @p build's to decide. Returns what it printed.
template <typename Build> QByteArray printedByChild(Build build, int *status)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        return QByteArray();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], STDOUT_FILENO);
        ::close(pipeEnds[0]);
        build();
        ::_exit(99);
    }
    ::close(pipeEnds[1]);
    QByteArray output;
    char buffer[65536];
    ssize_t got;
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
        output.append(buffer, int(got));
    }
    ::close(pipeEnds[0]);
    ::waitpid(child, status, 0);
    return output;
}
}

class PdfAnswerTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Poppler aborts when memory runs out: the metadata and the pages read so
    // far are still answered, with success.
    void abortAnswersWhatWasRead()
    {
        int status = 0;
        const QByteArray printed = printedByChild(
            [] {
                static Answer answer(QStringLiteral("not read"));
                answer.setProperties(Metadata);
                answer.appendText(QStringLiteral("first page"));
                VelmoraPdf::printOnCpuLimit(&answer);
                std::abort();
            },
            &status);
        QVERIFY(WIFEXITED(status));
        QCOMPARE(WEXITSTATUS(status), 0);
        const QJsonObject answer = QJsonDocument::fromJson(printed).object();
        QCOMPARE(answer.value(QStringLiteral("status")).toString(), QStringLiteral("OK"));
        QJsonObject expected = Metadata;
        expected.insert(QStringLiteral("text"), QStringLiteral("first page"));
        QCOMPARE(answer.value(QStringLiteral("properties")).toObject(), expected);
    }

    // However much text the pages hold, the answer stays within what the
    // library reads, and is cut where no character or escape is split.
    void textIsCutWithinTheAnswerLimit_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("plain letters") << QString(4 * 1024 * 1024, QLatin1Char('a'));
        QTest::newRow("control characters, six bytes each escaped") << QString(1024 * 1024, QChar(0x01));
        QTest::newRow("three-byte characters") << QString(2 * 1024 * 1024, QChar(0x20ac));
        QTest::newRow("quotes and backslashes")
            << QString(1024 * 1024, QLatin1Char('"')) + QString(1024 * 1024, QLatin1Char('\\'));
    }

    void textIsCutWithinTheAnswerLimit()
    {
        QFETCH(QString, page);
        int status = 0;
        const QByteArray printed = printedByChild(
            [&page] {
                Answer answer(QStringLiteral("not read"));
                answer.setProperties(Metadata);
                for (int i = 0; i < 40; ++i) {
                    answer.appendText(page);
                }
                ::_exit(answer.print() ? 0 : 1);
            },
            &status);
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        QVERIFY2(printed.size() < 64 * 1024 * 1024, QByteArray::number(printed.size()).constData());
        QVERIFY(printed.size() > VelmoraPdf::MaxAnswerText - 16);
        QJsonParseError error;
        const QJsonObject properties =
            QJsonDocument::fromJson(printed, &error).object().value(QStringLiteral("properties")).toObject();
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(properties.value(QStringLiteral("title")).toString(), QStringLiteral("Kept"));
        const QString text = properties.value(QStringLiteral("text")).toString();
        QVERIFY(text.startsWith(page.left(100)));
        QVERIFY(!text.contains(QChar::ReplacementCharacter));
    }
};

QTEST_GUILESS_MAIN(PdfAnswerTest)
#include "pdfanswertest.moc"
