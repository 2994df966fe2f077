#ifndef VELMORA_MESSAGECAPTURE_H
#define VELMORA_MESSAGECAPTURE_H

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// Records every message written while it lives, with its level and category,
// so that tests check the exact text instead of reading logs by eye.
class MessageCapture
{
public:
    struct Message {
        QtMsgType type;
        QString category;
        QString text;
    };

    MessageCapture()
    {
        s_messages.clear();
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QVector<Message> messages() const
    {
        return s_messages;
    }

    /// Texts of the messages of one category and level, in order.
    QStringList texts(const QString &category, QtMsgType type) const
    {
        QStringList found;
        for (const Message &message : qAsConst(s_messages)) {
            if (message.category == category && message.type == type) {
                found.append(message.text);
            }
        }
        return found;
    }

    QStringList velmora(QtMsgType type) const
    {
        return texts(QStringLiteral("ox.velmora"), type);
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        s_messages.append({type, QString::fromUtf8(context.category ? context.category : "default"), text});
    }

    static inline QVector<Message> s_messages;
    QtMessageHandler m_previous = nullptr;
};

#endif
