#ifndef VELMORA_TOOL_EXTRACTIONREPORT_H
#define VELMORA_TOOL_EXTRACTIONREPORT_H

#include <velmora/extraction.h>

#include <QByteArray>
#include <QJsonObject>
#include <QStringList>

// The file's types, each once, by name ("Audio") or, with @p labels, by label.
QStringList typeNames(const Velmora::SimpleExtractionResult &result, bool labels = false);

// Runs every extractor of the result's type. The file's warnings: why nothing read it
// (empty, no extractor for its type), then what the extractors logged in the library's
// category meanwhile, with @p path (an alias the extractors were given) named
// @p shownPath. Runs on any thread, each with a collection of its own.
QStringList runExtractors(const Velmora::ExtractorCollection &collection, const QString &path, const QString &shownPath,
                          Velmora::SimpleExtractionResult *result);

// A file as "velmora extract --json" prints it: "path", "mimetype", "types",
// "properties" (those given, one value or a list), "text" when @p withText, and
// "warnings" when there are some.
QJsonObject reportObject(const QString &shownPath, const Velmora::SimpleExtractionResult &result,
                         const QVector<Velmora::PropertyValues> &properties, const QStringList &warnings,
                         bool withText);

// A path that could not be read: "path" and "error".
QJsonObject errorObject(const QString &shownPath, const QString &error);

// The object on one line, its line break included.
QByteArray jsonLine(const QJsonObject &object);

#endif
