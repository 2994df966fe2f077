// The PDF helper's document reading (not its sandboxed main) on the fuzzed
// bytes as a file: metadata, then every page's text, as the helper asks for them.
#include "pdfdocument_p.h"

#include <QElapsedTimer>
#include "../common/fuzzfile.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
std::unique_ptr<VelmoraFuzz::FuzzFile> file;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    VelmoraFuzz::silenceQtMessages();
    VelmoraPdf::initializePoppler();
    file.reset(new VelmoraFuzz::FuzzFile(QStringLiteral("input.pdf")));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (!file->write(data, size)) {
        return 0;
    }
    const std::unique_ptr<VelmoraPdf::Document> document = VelmoraPdf::Document::open(file->path());
    if (!document) {
        return 0;
    }
    document->properties();
    // The helper stops reading pages once its CPU budget is spent; so does this,
    // or a crafted page that inflates to gigabytes would read as a hang.
    QElapsedTimer timer;
    timer.start();
    document->readPageTexts([&timer] { return timer.elapsed() < 2000; }, [](const QString &) {});
    return 0;
}
