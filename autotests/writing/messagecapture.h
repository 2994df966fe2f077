#ifndef VELMORA_TEST_MESSAGECAPTURE_H
#define VELMORA_TEST_MESSAGECAPTURE_H

#include <QLoggingCategory>
#include <QStringList>

/**
 * Collects what the library writes to its "ox.velmora" category, with debug
 * output switched on, as "debug: text" or "warning: text" lines. Other
 * categories go on to the previous handler. One capture at a time.
 */
class MessageCapture
{
public:
    MessageCapture()
    {
        s_current = this;
        QLoggingCategory::setFilterRules(QStringLiteral("ox.velmora.debug=true"));
        m_previous = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_current = nullptr;
    }
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    QStringList messages() const
    {
        return m_messages;
    }
    void clear()
    {
        m_messages.clear();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (qstrcmp(context.category, "ox.velmora") != 0) {
            s_current->m_previous(type, context, text);
            return;
        }
        const char *level = type == QtDebugMsg ? "debug" : type == QtWarningMsg ? "warning" : "other";
        s_current->m_messages.append(QString::fromLatin1(level) + QStringLiteral(": ") + text);
    }

    static inline MessageCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

#endif
