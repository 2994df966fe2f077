#include "mimedetection.h"

#include <velmora/mimeutils.h>

#include "mimelookup_p.h"

namespace
{
bool isText(const QMimeType &type)
{
    return type.name() == QLatin1String("text/plain")
        || Velmora::MimeLookup::inherits(type, QStringLiteral("text/plain"));
}
}

// What a file manager shows: the name decides unless the content clearly belongs
// to another format. The strict helper lets any content rule win, and the weak
// ones then mislabel everyday files: a Markdown README or a TeX file opening
// with a "%" comment reads as MATLAB, an OpenDocument template as the document
// type whose magic (the start of its "mimetype" member) it shares.
QString MimeDetector::mimeTypeOf(const QString &path) const
{
    const QMimeType strict = Velmora::MimeUtils::strictMimeType(path, m_database);
    // Both lookups without QMimeDatabase's process-wide lock, which extracting threads would queue on.
    const QList<QMimeType> nameCandidates = Velmora::MimeLookup::typesForFileName(path, m_database);
    if (nameCandidates.isEmpty() || nameCandidates.contains(strict)) {
        return strict.name();
    }
    // Content that refines what the name says ("#!/usr/bin/python3" in a .py file);
    // every text refines plain text, which is no refinement at all.
    for (const QMimeType &candidate : nameCandidates) {
        if (candidate.name() != QLatin1String("text/plain")
            && Velmora::MimeLookup::inherits(strict, candidate.name())) {
            return strict.name();
        }
    }
    // Here the content type is unrelated to the name's: text sniffing is only a guess.
    if (isText(strict)) {
        return nameCandidates.first().name();
    }
    // A template's type extends its document's ("...opendocument.text-template").
    for (const QMimeType &candidate : nameCandidates) {
        if (candidate.name().startsWith(strict.name() + QLatin1Char('-'))) {
            return candidate.name();
        }
    }
    return strict.name();
}
