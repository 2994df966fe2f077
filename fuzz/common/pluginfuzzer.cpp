// An extractor plug-in, loaded from the build like the library loads it, running
// its extract on the fuzzed bytes as a file; the first byte picks which of its
// MIME types the file is given. VELMORA_FUZZ_PLUGIN names the plug-in file.
#include "fuzzfile.h"

#include <velmora/extraction.h>

#include <QPluginLoader>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{
Velmora::ExtractorPlugin *plugin = nullptr;
QStringList mimeTypes;
VelmoraFuzz::FuzzFile *input = nullptr;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    // Loaded once, before fuzzing starts, so that its coverage counters are known.
    QPluginLoader loader(QStringLiteral(VELMORA_FUZZ_PLUGIN));
    plugin = qobject_cast<Velmora::ExtractorPlugin *>(loader.instance());
    if (!plugin) {
        std::fprintf(stderr, "cannot load %s: %s\n", VELMORA_FUZZ_PLUGIN, qPrintable(loader.errorString()));
        std::abort();
    }
    mimeTypes = plugin->mimetypes();
    if (VelmoraFuzz::listTypes(mimeTypes.size())) {
        std::exit(0);
    }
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
    // Touch what was reported, so values that cannot be copied or converted show up here.
    const Velmora::PropertyValueMap properties = result.properties(Velmora::MultiMap);
    for (auto it = properties.constBegin(); it != properties.constEnd(); ++it) {
        (void)it.value().toString();
    }
    (void)result.text();
    (void)result.imageData();
    return 0;
}
