#include "console.h"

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
    standardError() << "velmora: " << path << ": " << reason << Qt::endl;
}

void reportError(const QString &message)
{
    standardOutput().flush();
    standardError() << "velmora: " << message << Qt::endl;
}

bool standardErrorIsTerminal()
{
    return isatty(STDERR_FILENO) == 1;
}

bool standardOutputIsTerminal()
{
    return isatty(STDOUT_FILENO) == 1;
}
