#ifndef VELMORA_TOOL_MESSAGECAPTURE_H
#define VELMORA_TOOL_MESSAGECAPTURE_H

#include <QStringList>

// Collects the warnings that the library and its plug-ins log (category "ox.velmora"
// and its subcategories) on the current thread while it lives, so that each file's
// messages stay with that file when several threads extract at once. Messages of
// other categories, other threads and outside any capture go where they always went.
// Captures on one thread nest: the innermost one collects.
class MessageCapture
{
public:
    MessageCapture();
    ~MessageCapture();
    MessageCapture(const MessageCapture &) = delete;
    MessageCapture &operator=(const MessageCapture &) = delete;

    // The messages collected so far, oldest first, each once.
    QStringList messages() const;

private:
    QStringList m_messages;
    MessageCapture *m_outer;
    friend void captureMessage(MessageCapture *capture, const QString &message);
};

#endif
