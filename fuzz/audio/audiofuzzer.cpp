// The audio extractor plug-in, compiled in, running its extract on the fuzzed
// bytes as a file; the first byte picks which of its MIME types the file is given.
#include "../common/fuzzfile.h"

#include <velmora/extraction.h>

#include <QObject>

#include <cstddef>
#include <cstdint>

// The plug-in's own instance function, from its Q_PLUGIN_METADATA.
extern "C" QObject *qt_plugin_instance();

static Velmora::ExtractorPlugin *plugin = nullptr;
static QStringList mimeTypes;
static VelmoraFuzz::FuzzFile *input = nullptr;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    plugin = qobject_cast<Velmora::ExtractorPlugin *>(qt_plugin_instance());
    mimeTypes = plugin->mimetypes();
    input = new VelmoraFuzz::FuzzFile(QStringLiteral("input"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || !input->write(data + 1, size - 1)) {
        return 0;
    }
    const QString mimeType = mimeTypes.at(data[0] % mimeTypes.size());
    Velmora::SimpleExtractionResult result(input->path(), mimeType, Velmora::ExtractionResult::ExtractEverything);
    plugin->extract(&result);
    const Velmora::PropertyValueMap properties = result.properties(Velmora::MultiMap);
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        (void)it.value().toString();
    }
    return 0;
}
