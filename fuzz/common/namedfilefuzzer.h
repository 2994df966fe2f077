#ifndef VELMORA_FUZZ_NAMEDFILEFUZZER_H
#define VELMORA_FUZZ_NAMEDFILEFUZZER_H

#include <QJsonObject>
#include <QString>

namespace VelmoraFuzz
{
/**
 * A one-shot helper's reading function (not its sandboxed main): it reads the
 * file @p path by name, as chmlib and djvulibre do, into @p properties, text
 * included when @p withText; false with @p error set when it cannot.
 */
using NamedFileReader = bool (*)(const QString &path, bool withText, QJsonObject *properties, QString *error);

/**
 * The reading function under test. The helper's fuzz target defines it, and
 * namedfilefuzzer.cpp, compiled into the target, runs it on each fuzzed input
 * written to a file, with its text.
 */
extern const NamedFileReader namedFileReader;
}

#endif
