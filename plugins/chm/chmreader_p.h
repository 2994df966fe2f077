#ifndef VELMORA_CHM_CHMREADER_P_H
#define VELMORA_CHM_CHMREADER_P_H

#include <QJsonObject>
#include <QString>

namespace VelmoraChm
{
// The pages' text handed over, in characters.
constexpr int TextLimit = 8 * 1024 * 1024;
// Pages whose text is read, in the order the file lists them.
constexpr int MaxPages = 10000;
// The most of one page that is decompressed and parsed.
constexpr qint64 MaxPageBytes = 4 * 1024 * 1024;
// The most decompressed for all pages together.
constexpr qint64 MaxTotalBytes = 64 * 1024 * 1024;

/**
 * Decodes a string in each of the encodings the reader meets, for a helper to
 * call before it is confined. In sanitized builds (tests), the undefined
 * behaviour checker tells an object's dynamic type (a Qt text codec's) by
 * probing its memory through a pipe, which the sandbox refuses; a type checked
 * once before is known without a probe.
 */
void prepareDecoding();

/**
 * Reads the compiled HTML help file at @p path (opened read-only, never written)
 * and returns its metadata keyed by canonical property names, with "typeInfo"
 * set to "Document": its title (from its system file, else the default page's
 * title) and the compiler that made it as generator, and, when @p withText, the
 * visible text of its HTML pages, in the order the file lists them, within the
 * limits above, as "text". Returns false and sets @p error when the file is no
 * help file chmlib can open; @p properties is then left unchanged.
 */
bool extractChmMetadata(const QString &path, bool withText, QJsonObject *properties, QString *error);
}

#endif
