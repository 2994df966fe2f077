#include "console.h"

#include "translation_p.h"

#include <cstdio>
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
        if (!isControl(c) || (keepLineBreaks && (c == u'\n' || c == u'\t')))
            safe.append(qc);
        else
            safe.append(escapeFor(c));
    }
    return safe;
}

void reportFileError(const QString &path, const QString &reason)
{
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
    standardError() << "velmora: " << message << Qt::endl;
}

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
