#ifndef VELMORA_TOOL_MESSAGEHOLD_H
#define VELMORA_TOOL_MESSAGEHOLD_H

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
 * Holds back what is logged on a thread while it extracts one file and is not
 * the file's own warning (MessageCapture collects those), to be passed on when
 * that file's output is printed: messages then reach standard error in the
 * order of the files whatever the number of jobs. install() must run before
 * the first MessageCapture, so that what MessageCapture lets through comes
 * here. Messages of threads that hold nothing pass on at once.
 */
namespace MessageHold
{
void install();
/// Messages of the calling thread go into @p messages until stop().
void start(QVector<LoggedMessage> *messages);
void stop();
/// Hands a held message to the handler that was in place before install().
void passOn(const LoggedMessage &message);
}

#endif
