// One write of a zip-based document, the same for every package format: the
// package is read into memory, its metadata part edited, the package rebuilt
// with every other entry copied as it was, and the result put in the place of
// the original in one step.

#include "packagemetadatawriting.h"

#include "zipentryreplacement.h"
#include "zippackage.h"

#include "filereplacement_p.h"

namespace Velmora
{
namespace PackageMetadataWriting
{
namespace
{
// A package is rebuilt in memory; beyond this it is refused rather than swapped out.
constexpr qint64 MaxPackageSize = 512 * 1024 * 1024;
// As much of a metadata part as the extractors read.
constexpr qint64 MaxPartSize = 4 * 1024 * 1024;

QString decodedPart(const QByteArray &bytes)
{
    // Metadata parts are UTF-8 (the formats allow UTF-16, which no producer writes).
    return QString::fromUtf8(bytes);
}
}

WriteStatus rebuild(const QByteArray &original, const Planner &plan, QByteArray *result)
{
    const ZipPackage package(original);
    const Target target = package.isValid() ? plan(package) : Target();
    if (target.part.isEmpty() || !package.contains(target.part))
        return WrittenValues::refusal(WriteStatus::InvalidFile, QStringLiteral("not a document package with a metadata part"));
    const QByteArray oldPart = package.read(target.part, MaxPartSize + 1);
    if (oldPart.size() > MaxPartSize)
        return WrittenValues::refusal(WriteStatus::NotSupported, QStringLiteral("the metadata part is too large"));
    MetadataXmlEditor editor(decodedPart(oldPart), target.container);
    target.edit(editor);
    const QString newPart = editor.result();
    if (newPart.isEmpty())
        return WrittenValues::refusal(WriteStatus::InvalidFile, editor.errorString());
    const QString reason = replaceZipEntry(original, target.part, newPart.toUtf8(), result);
    return reason.isEmpty() ? WriteStatus() : WrittenValues::refusal(WriteStatus::InvalidFile, reason);
}

WriteStatus write(const WriteData &data, const Planner &plan)
{
    return FileReplacement::rewrite(data.inputUrl(), MaxPackageSize, [&plan](const QByteArray &original, QByteArray *edited) {
        return rebuild(original, plan, edited);
    });
}
}
}
