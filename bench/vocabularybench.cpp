/*
 * Times the property vocabulary and the result container with Google Benchmark. The first
 * benchmarks look up a PropertyInfo by name or by number, the captured ones format a ready value,
 * and the last fills a result and reads it back. DoNotOptimize keeps the compiler from dropping
 * work whose result is otherwise unused.
 */
#include <velmora/extraction.h>
#include <velmora/vocabulary.h>

#include <QLocale>

#include <benchmark/benchmark.h>

using namespace Velmora;

static void fromName(benchmark::State &state)
{
    const QString name = QStringLiteral("photoExposureTime");
    for (auto _ : state) {
        benchmark::DoNotOptimize(PropertyInfo::fromName(name));
    }
}
BENCHMARK(fromName);

static void fromProperty(benchmark::State &state)
{
    int value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(PropertyInfo(static_cast<Property::Property>(value)));
        // Cycles through 0 to 78, so the timing averages over the table instead of one entry.
        value = (value + 1) % 79;
    }
}
BENCHMARK(fromProperty);

static void formatValue(benchmark::State &state, Property::Property property, const QVariant &value)
{
    // Set before the loop, so formatting through the default locale does not vary with the
    // machine's settings.
    QLocale::setDefault(QLocale::c());
    const PropertyInfo info(property);
    for (auto _ : state) {
        benchmark::DoNotOptimize(info.formatAsDisplayString(value));
    }
}
BENCHMARK_CAPTURE(formatValue, duration, Property::Duration, QVariant(205));
BENCHMARK_CAPTURE(formatValue, exposureTime, Property::PhotoExposureTime, QVariant(0.004));
BENCHMARK_CAPTURE(formatValue, stringList, Property::Artist,
                  QVariant(QStringList{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cy")}));

static void addHundredValues(benchmark::State &state)
{
    const QVariant value(QStringLiteral("value"));
    for (auto _ : state) {
        SimpleExtractionResult result(QStringLiteral("/tmp/file"), QStringLiteral("audio/mpeg"));
        for (int i = 0; i < 100; ++i) {
            // Yields 1 to 78, then wraps: i = 78 gives 1 again, so 22 of the properties receive a
            // second value.
            result.add(static_cast<Property::Property>(1 + i % 78), value);
        }
        benchmark::DoNotOptimize(result.properties());
    }
}
BENCHMARK(addHundredValues);
