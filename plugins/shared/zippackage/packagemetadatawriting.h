#ifndef VELMORA_PACKAGEMETADATAWRITING_H
#define VELMORA_PACKAGEMETADATAWRITING_H

#include "metadataxmleditor.h"
#include "zippackage.h"

#include "writtenvalues_p.h"

#include <velmora/writing.h>

#include <functional>

namespace Velmora
{
namespace PackageMetadataWriting
{
/// Where a package keeps its metadata and what a write changes there.
struct Target {
    /// The entry of the metadata part; empty when the package is not of the writer's kind.
    QString part;
    /// The element whose children hold the metadata.
    MetadataXmlEditor::Element container;
    std::function<void(MetadataXmlEditor &editor)> edit;
};

/// Finds the target in a package.
using Planner = std::function<Target(const ZipPackage &package)>;

/**
 * The package @p original with the metadata part that @p plan finds in it
 * edited, into @p result; every other entry copied as it was. Works in memory
 * only: what fuzzing and the writers share.
 */
WriteStatus rebuild(const QByteArray &original, const Planner &plan, QByteArray *result);

/**
 * The whole write of one zip-based document: reads the package, edits the
 * metadata part that @p plan finds in it, and puts the rebuilt package in the
 * place of the original, attributes carried over, in one step. The file stays
 * byte for byte as it was on any failure.
 */
WriteStatus write(const WriteData &data, const Planner &plan);
}
}

#endif
