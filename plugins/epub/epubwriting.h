#ifndef VELMORA_EPUBWRITING_H
#define VELMORA_EPUBWRITING_H

#include "packagemetadatawriting.h"

namespace Velmora
{
namespace EpubWriting
{
/// The properties a book stores, in table order.
const QList<Property::Property> &writableProperties();
/// The package document of @p package and how @p properties change it.
PackageMetadataWriting::Target targetFor(const ZipPackage &package, const PropertyValueMap &properties);
}
}

#endif
