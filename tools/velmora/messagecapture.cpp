/*
 * Diverts Qt's log messages by thread: one process-wide handler appends to the calling thread's
 * vector, or forwards to the handler it replaced when that thread has none.
 */
#include "messagecapture.h"

#include <QMessageLogContext>

namespace
{
// Let only one MessageCapture live at a time: a second would store capture() here, which would
// then forward to itself endlessly.
QtMessageHandler previousHandler = nullptr;
thread_local QVector<LoggedMessage> *threadMessages = nullptr;

void capture(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (threadMessages) {
        threadMessages->append({type, QByteArray(context.category), text});
    } else {
        previousHandler(type, context, text);
    }
}
}

MessageCapture::MessageCapture()
{
    previousHandler = qInstallMessageHandler(capture);
}

MessageCapture::~MessageCapture()
{
    qInstallMessageHandler(previousHandler);
}

void MessageCapture::start(QVector<LoggedMessage> *messages)
{
    threadMessages = messages;
}

void MessageCapture::stop()
{
    threadMessages = nullptr;
}

void MessageCapture::passOn(const LoggedMessage &message)
{
    const QMessageLogContext context(nullptr, 0, nullptr, message.category.constData());
    previousHandler(message.type, context, message.text);
}
