#ifndef VELMORA_OFFICEWRITING_H
#define VELMORA_OFFICEWRITING_H

#include "packagemetadatawriting.h"

namespace Velmora
{
namespace OfficeWriting
{
/// The properties a document stores, in table order.
const QList<Property::Property> &writableProperties();
/// Whether @p properties holds a value a document can store.
bool hasWritableProperties(const PropertyValueMap &properties);
/// Where @p package keeps its properties and how @p properties change them; no part when it is neither format.
PackageMetadataWriting::Target targetFor(const ZipPackage &package, const PropertyValueMap &properties);
}
}

#endif
