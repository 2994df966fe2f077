/*
 * Holds the two output streams of the tool and what is printed through them. The streams are
 * shared by all callers and buffered, so the error functions flush standard output before they
 * write. Text from files or users goes through terminalSafe(), and finishStandardOutput() belongs
 * after the last answer, since only its flush shows whether the output arrived.
 */
#include "console.h"

#include "qtcatalogues.h"

#include "translation_p.h"

#include <QFileDevice>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

QTextStream &standardOutput()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &standardError()
{
    static QTextStream stream(stderr);
    return stream;
}

namespace
{
QString escapeFor(char16_t c)
{
    switch (c) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c < 0x80)
        return QStringLiteral("\\x%1").arg(uint(c), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
}

bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}
}

QString terminalSafe(const QString &text, bool keepLineBreaks)
{
    QString safe;
    safe.reserve(text.size());
    for (const QChar qc : text) {
        const char16_t c = qc.unicode();
        // A carriage return is escaped even with keepLineBreaks, as it would let later text
        // overwrite the line.
        if (!isControl(c) || (keepLineBreaks && (c == u'\n' || c == u'\t')))
            safe.append(qc);
        else
            safe.append(escapeFor(c));
    }
    return safe;
}

void reportFileError(const QString &path, const QString &reason)
{
    // Keeps the order when both streams go to the same place: answers already given come out
    // before the message.
    standardOutput().flush();
    standardError() << "velmora: "
                    << Velmora::i18nc("@info error about a file, %1 the file, %2 the reason", "%1: %2")
                           .subs(terminalSafe(path))
                           .subs(terminalSafe(reason))
                           .toString()
                    << Qt::endl;
}

void reportError(const QString &message)
{
    standardOutput().flush();
    // Messages echo what the caller typed: nothing in them may reach the terminal as a control.
    standardError() << "velmora: " << terminalSafe(message) << Qt::endl;
}

int finishStandardOutput(int status)
{
    QTextStream &out = standardOutput();
    out.flush();
    // Zeroed so that an old error from some earlier call is not taken for the reason of this
    // failure.
    errno = 0;
    const bool failed = out.status() != QTextStream::Ok || std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed) {
        return status;
    }
    // Saved before the calls below, which may change errno.
    const int error = errno;
    // Cleared, so that the exit's own flush does not try again.
    std::clearerr(stdout);
    const auto *device = qobject_cast<const QFileDevice *>(out.device());
    QString reason;
    // The stream's device knows best why its write failed; errno covers a failure in fflush(), and
    // the general text is for when neither tells.
    if (device && device->error() != QFileDevice::NoError) {
        reason = fileErrorText(*device);
    } else if (error != 0) {
        reason = QString::fromLocal8Bit(std::strerror(error));
    } else {
        reason = Velmora::i18n("Write error").toString();
    }
    standardError() << "velmora: " << Velmora::i18n("Cannot write to standard output: %1").subs(reason).toString()
                    << Qt::endl;
    // An earlier failure keeps its own status: 0 becomes 1, but 2 stays 2.
    return status == ExitSuccess ? ExitSomeFileFailed : status;
}

// Escapes nothing: a caller with text from a file passes it through terminalSafe() first.
QString labelled(const QString &label, const QString &value)
{
    return Velmora::i18nc("@label a line of the output, %1 the label, %2 the value", "%1: %2").subs(label).subs(value).toString();
}

bool standardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool standardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}
