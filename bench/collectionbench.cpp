// Building the extractor collection over twenty plug-ins with metadata, and
// looking extractors up in it. The plug-ins come from the bench's own plug-in
// directory (QT_PLUGIN_PATH, set before Qt first reads it).
#include <velmora/extraction.h>

#include <QFile>

#include <benchmark/benchmark.h>

using namespace Velmora;

namespace
{
const QString pluginPath = QStringLiteral(VELMORA_BENCH_PLUGIN_PATH);

// Whether any library of the bench plug-in directory is mapped into this process.
bool benchPluginMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        return true;
    }
    return maps.readAll().contains(QFile::encodeName(pluginPath));
}
}

static void collectionConstruction(benchmark::State &state)
{
    if (benchPluginMapped()) {
        state.SkipWithError("a bench plug-in was loaded before the benchmark");
        return;
    }
    for (auto _ : state) {
        ExtractorCollection collection;
        benchmark::DoNotOptimize(&collection);
    }
    if (benchPluginMapped()) {
        state.SkipWithError("building the collection loaded a plug-in");
    }
}
BENCHMARK(collectionConstruction)->Unit(benchmark::kMicrosecond);

static void fetchExtractors(benchmark::State &state, const QString &mimetype)
{
    ExtractorCollection collection;
    if (collection.fetchExtractors(mimetype).isEmpty()) {
        state.SkipWithError("no extractor for the type");
        return;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(collection.fetchExtractors(mimetype));
    }
}
// Served by one bench plug-in as it stands.
BENCHMARK_CAPTURE(fetchExtractors, servedDirectly, QStringLiteral("image/png"));
// C++ source is served by nobody; its ancestor C source is.
BENCHMARK_CAPTURE(fetchExtractors, throughAncestor, QStringLiteral("text/x-c++src"));

int main(int argc, char **argv)
{
    // Qt reads the variable once, when plug-in paths are first asked for.
    qputenv("QT_PLUGIN_PATH", QFile::encodeName(pluginPath));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
