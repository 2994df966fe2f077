/*
 * Diverts the library's warnings to the innermost capture of the logging thread through one
 * process-wide message handler. Each capture remembers the one it replaced and restores it when
 * destroyed, so captures must end in reverse order of creation.
 */
#include "messagecapture.h"

#include <QtGlobal>

#include <cstring>

namespace
{
thread_local MessageCapture *currentCapture = nullptr;
QtMessageHandler previousHandler = nullptr;

bool isLibraryCategory(const char *category)
{
    static const char name[] = "ox.velmora";
    const size_t length = sizeof name - 1;
    // The character after the prefix must end the name or start a subcategory: "ox.velmora.mime"
    // passes, "ox.velmorax" does not.
    return category && strncmp(category, name, length) == 0 && (category[length] == '\0' || category[length] == '.');
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Debug and info messages are passed on even during a capture.
    if (currentCapture && (type == QtWarningMsg || type == QtCriticalMsg) && isLibraryCategory(context.category)) {
        captureMessage(currentCapture, message);
        return;
    }
    previousHandler(type, context, message);
}

void installHandler()
{
    // Installed once, before any thread starts a capture.
    static const bool installed = [] {
        previousHandler = qInstallMessageHandler(handleMessage);
        return true;
    }();
    Q_UNUSED(installed)
}
}

void captureMessage(MessageCapture *capture, const QString &message)
{
    // Repeats are dropped, and the first occurrence sets the position.
    if (!capture->m_messages.contains(message)) {
        capture->m_messages.append(message);
    }
}

MessageCapture::MessageCapture()
    : m_outer(currentCapture)
{
    installHandler();
    currentCapture = this;
}

MessageCapture::~MessageCapture()
{
    currentCapture = m_outer;
}

QStringList MessageCapture::messages() const
{
    return m_messages;
}
