#ifndef VELMORA_TEST_MESSAGECAPTURE_H
#define VELMORA_TEST_MESSAGECAPTURE_H

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

/**
 * Records every message written while it lives, with its level and category, and
 * switches the library's debug output ("ox.velmora") on meanwhile, so that tests
 * check the exact text instead of reading logs by eye. One capture at a time.
 */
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
        QLoggingCategory::setFilterRules(QStringLiteral("ox.velmora.debug=true"));
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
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

    /// The library's messages of every level, in order, as "debug: text" or "warning: text".
    QStringList velmoraLines() const
    {
        QStringList lines;
        for (const Message &message : qAsConst(s_messages)) {
            if (message.category == QLatin1String("ox.velmora")) {
                const char *level = message.type == QtDebugMsg ? "debug" : message.type == QtWarningMsg ? "warning" : "other";
                lines.append(QString::fromLatin1(level) + QStringLiteral(": ") + message.text);
            }
        }
        return lines;
    }

    void clear()
    {
        s_messages.clear();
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
