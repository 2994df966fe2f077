// The tool's per-file message capture: each thread keeps its own file's warnings.
// The tool's own capture, not the tests' header of the same name.
#include "../../tools/shared/messagecapture.h"

#include <QLoggingCategory>
#include <QTest>
#include <QThread>

#include <atomic>

namespace
{
// The three names probe where the library's prefix ends: the name itself, a child after a dot, and
// a longer word that merely starts alike. The QtInfoMsg threshold keeps information messages
// enabled, so that they reach the handler.
Q_LOGGING_CATEGORY(LIBRARY_LOG, "ox.velmora", QtInfoMsg)
Q_LOGGING_CATEGORY(PLUGIN_LOG, "ox.velmora.someplugin", QtInfoMsg)
Q_LOGGING_CATEGORY(OTHER_LOG, "ox.velmoraish", QtInfoMsg)

std::atomic<int> passedOn{0};
QtMessageHandler installedBefore = nullptr;

// Stands in for the handler the capture passes other messages on to.
void countingHandler(QtMsgType, const QMessageLogContext &, const QString &)
{
    // Qt calls the handler on whichever thread logs, hence the atomic counter.
    ++passedOn;
}
}

class MessageCaptureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        installedBefore = qInstallMessageHandler(countingHandler);
    }

    void cleanupTestCase()
    {
        qInstallMessageHandler(installedBefore);
    }

    void collectsTheLibrarysWarningsOnly()
    {
        // The counter is shared by the tests, so each one that reads it starts from zero.
        passedOn = 0;
        const MessageCapture capture;
        qCWarning(LIBRARY_LOG) << "Cannot read" << QStringLiteral("a.jpg");
        qCWarning(PLUGIN_LOG) << "Cannot read" << QStringLiteral("a.jpg");
        qCWarning(OTHER_LOG) << "not ours";
        qCInfo(LIBRARY_LOG) << "an information";
        qWarning() << "default category";
        // Two warnings with the same text, from the library and a plug-in, leave one entry. The
        // quotes come from QDebug, which adds them around a streamed QString.
        QCOMPARE(capture.messages(), QStringList{QStringLiteral("Cannot read \"a.jpg\"")});
        // The three are the warning from the similar name, the information message and the default
        // category's warning.
        QCOMPARE(passedOn.load(), 3);
    }

    void innermostCaptureCollectsAndOuterResumes()
    {
        const MessageCapture outer;
        {
            const MessageCapture inner;
            qCWarning(LIBRARY_LOG) << "inner";
            QCOMPARE(inner.messages(), QStringList{QStringLiteral("inner")});
        }
        qCWarning(LIBRARY_LOG) << "outer";
        // The list holds only "outer": what the inner capture took does not reach this one
        // afterwards.
        QCOMPARE(outer.messages(), QStringList{QStringLiteral("outer")});
    }

    void outsideACaptureMessagesPassOn()
    {
        { const MessageCapture ended; }
        // A capture has already begun and ended on this thread, so the count shows that its end
        // lets messages through again.
        passedOn = 0;
        qCWarning(LIBRARY_LOG) << "nobody collects";
        QCOMPARE(passedOn.load(), 1);
    }

    // Files extracted at once on several threads each keep their own warnings.
    void threadsKeepTheirOwnMessages()
    {
        constexpr int threads = 8;
        constexpr int files = 50;
        // Each thread writes only to its own element, so no lock is needed. The vector must not be
        // copied while they run, since operator[] would then detach it.
        QVector<QStringList> wrong(threads);
        QVector<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers.append(QThread::create([t, &wrong] {
                for (int f = 0; f < files; ++f) {
                    const QString file = QStringLiteral("%1-%2").arg(t).arg(f);
                    // A new capture for each file has to start empty, or the previous file's
                    // messages would break the comparison.
                    const MessageCapture capture;
                    // With noquote() the text is plain: thread 2 and file 7 give "Cannot read
                    // 2-7".
                    qCWarning(LIBRARY_LOG).noquote() << "Cannot read" << file;
                    // Giving way between the two warnings invites other threads to log in the
                    // middle of this capture.
                    QThread::yieldCurrentThread();
                    qCWarning(PLUGIN_LOG).noquote() << "Damaged" << file;
                    const QStringList expected{QStringLiteral("Cannot read ") + file, QStringLiteral("Damaged ") + file};
                    if (capture.messages() != expected)
                        wrong[t].append(capture.messages().join(QLatin1Char('|')));
                }
            }));
        }
        for (QThread *worker : workers)
            worker->start();
        for (QThread *worker : workers) {
            // A QThread must have finished before it is deleted, so the wait comes first.
            QVERIFY(worker->wait(60000));
            delete worker;
        }
        // Checked only once the workers have ended: QVERIFY2 returns from the function it stands
        // in, which in a worker would be just the lambda.
        for (const QStringList &thread : wrong)
            QVERIFY2(thread.isEmpty(), qPrintable(thread.join(QLatin1Char('\n'))));
    }
};

QTEST_GUILESS_MAIN(MessageCaptureTest)
#include "messagecapturetest.moc"
