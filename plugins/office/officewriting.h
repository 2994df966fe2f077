#ifndef VELMORA_OFFICEWRITING_H
#define VELMORA_OFFICEWRITING_H

#include "packagemetadatawriting.h"

namespace Velmora
{
namespace OfficeWriting
{
/// The properties a document stores, in table order.
const QList<Property::Property> &writableProperties();
/// Where @p package keeps its properties and how @p properties change them; no part when it is neither format.
PackageMetadataWriting::Target targetFor(const ZipPackage &package, const PropertyValueMap &properties);
}
}

#endif
