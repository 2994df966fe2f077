// The office formats the extractor reads, each in a file of its own.
#ifndef VELMORA_OFFICEFORMATS_H
#define VELMORA_OFFICEFORMATS_H

#include "documentreport.h"
#include "zippackage.h"

#include <QList>
#include <QString>

namespace Velmora
{
namespace Office
{
// OpenDocument, packaged (opendocument.cpp).
void extractOdfPackage(const ZipPackage &package, const QString &mimeType, DocumentReport &report);
// Flat OpenDocument XML; false when the file is no flat OpenDocument.
bool extractFlatOdf(const QString &path, DocumentReport &report);
// Open Packaging Conventions packages (officeopenxml.cpp): Office Open XML
// documents, Visio drawings and XPS documents; false when the package holds
// none of them.
bool extractOpcPackage(const ZipPackage &package, DocumentReport &report);
// iWork documents (iworkpackage.cpp), the file at @p path.
bool isIworkPackage(const ZipPackage &package);
void extractIworkPackage(const ZipPackage &package, const QString &path, const QString &mimeType,
                         DocumentReport &report);

// A relationship of an OPC package part, its target resolved to an entry name.
struct Relationship {
    QString id;
    QString type;
    QString target;
};

// The relationships of @p part (the package itself for an empty name).
QList<Relationship> readRelationships(const ZipPackage &package, const QString &part);
// The target of the first relationship whose type ends in @p typeSuffix, or @p fallback.
QString relationshipTarget(const QList<Relationship> &relationships, const QString &typeSuffix,
                           const QString &fallback);
// The OPC core properties part (title, subject, author, keywords, dates...).
void readCoreProperties(const ZipPackage &package, const QString &part, DocumentReport &report);
// XPS and OpenXPS documents (xpsdocument.cpp), once their fixed representation is found.
void extractXpsDocument(const ZipPackage &package, const QList<Relationship> &relationships, DocumentReport &report);
}
}

#endif
