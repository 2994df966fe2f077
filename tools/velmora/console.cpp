#include "console.h"

#include "common/translation_p.h"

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

void reportFileError(const QString &path, const QString &reason)
{
    standardOutput().flush();
    standardError() << "velmora: "
                    << Velmora::i18nc("@info error about a file, %1 the file, %2 the reason", "%1: %2").subs(path).subs(reason).toString()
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
