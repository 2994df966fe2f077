// Metadata and text of OpenDocument (packaged and flat XML), Office Open XML, Visio,
// XPS and iWork files.
// Everything is read through a ZipPackage or straight from the file with fixed limits,
// so that a zip bomb or a hostile XML part costs bounded time and memory.

#include "officeextractor_mimetypes.h"
#include "officeformats.h"

#include "logging_p.h"

#include <velmora/extraction.h>

namespace Velmora
{
class OfficeExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "officeextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit OfficeExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    // The kind of file is told by its content, not by the name it was given: a
    // package with "[Content_Types].xml" follows the Open Packaging Conventions
    // (Office Open XML, Visio, XPS), one with an iWork index is iWork, any other
    // is taken for OpenDocument, and a file that is no zip for flat OpenDocument XML.
    void extract(ExtractionResult *result) override
    {
        DocumentReport report(result);
        const ZipPackage package(result->inputUrl());
        bool recognised = true;
        if (!package.isValid()) {
            recognised = Office::extractFlatOdf(result->inputUrl(), report);
        } else if (package.contains(QStringLiteral("[Content_Types].xml"))) {
            recognised = Office::extractOpcPackage(package, report);
        } else if (Office::isIworkPackage(package)) {
            Office::extractIworkPackage(package, result->inputUrl(), result->inputMimetype(), report);
        } else if (package.contains(QStringLiteral("content.xml")) || package.contains(QStringLiteral("meta.xml"))) {
            Office::extractOdfPackage(package, result->inputMimetype(), report);
        } else {
            recognised = false;
        }
        if (!recognised) {
            qCWarning(VELMORA_LOG) << "Not a readable office document" << result->inputUrl() << result->inputMimetype();
            result->addWarning(QStringLiteral("Not a readable office document"));
        }
    }
};
}

#include "officeextractor.moc"
