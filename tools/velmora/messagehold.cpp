/*
 * Keeps a thread's log messages in the vector given to start(), and forwards those of other
 * threads to the handler found by install(), which has to run before passOn().
 */
#include "messagehold.h"

#include <QMessageLogContext>

namespace
{
QtMessageHandler previousHandler = nullptr;
thread_local QVector<LoggedMessage> *threadMessages = nullptr;

void hold(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (threadMessages) {
        threadMessages->append({type, QByteArray(context.category), text});
    } else {
        previousHandler(type, context, text);
    }
}
}

namespace MessageHold
{
void install()
{
    // Once, and never taken out: handlers installed later pass messages on to it.
    static const bool installed = [] {
        // Running this twice would make hold() its own previous handler and forwarding endless;
        // the static initializer runs once even when threads race.
        previousHandler = qInstallMessageHandler(hold);
        return true;
    }();
    Q_UNUSED(installed)
}

void start(QVector<LoggedMessage> *messages)
{
    threadMessages = messages;
}

void stop()
{
    threadMessages = nullptr;
}

void passOn(const LoggedMessage &message)
{
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    previousHandler(message.type, context, message.text);
}
}
