#ifndef VELMORA_TOOL_MESSAGECAPTURE_H
#define VELMORA_TOOL_MESSAGECAPTURE_H

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

struct LoggedMessage {
    QtMsgType type;
    QByteArray category;
    QString text;
};

/**
 * While one lives, what the library and the plug-ins log on a thread that has
 * started a capture is kept, to be passed on later: the extract command keeps
 * each file's messages with its output and passes them on when it prints that
 * output, so that they come out in the order of the files whatever the number
 * of jobs. Messages of threads without a capture pass on at once.
 */
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    /// Messages of the calling thread go into @p messages until stop().
    static void start(QVector<LoggedMessage> *messages);
    static void stop();
    /// Hands a kept message to the handler that was in place before.
    static void passOn(const LoggedMessage &message);
};

#endif
