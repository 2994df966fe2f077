// The office formats the extractor reads, each in a file of its own.
#ifndef VELMORA_OFFICEFORMATS_H
#define VELMORA_OFFICEFORMATS_H

#include "documentreport.h"
#include "zippackage.h"

#include <QString>

namespace Velmora
{
namespace Office
{
// OpenDocument, packaged (opendocument.cpp).
void extractOdfPackage(const ZipPackage &package, const QString &mimeType, DocumentReport &report);
// Flat OpenDocument XML; false when the file is no flat OpenDocument.
bool extractFlatOdf(const QString &path, DocumentReport &report);
// Office Open XML (officeopenxml.cpp); false when the package holds none of the
// three kinds of document served here.
bool extractOoxmlPackage(const ZipPackage &package, DocumentReport &report);
}
}

#endif
