// An application of the installed library: includes the umbrella header and
// uses the vocabulary, as any consumer would.
#include <velmora/velmora.h>

#include <cstdio>

// The installed version header comes with the umbrella header.
static_assert(VELMORA_VERSION >= VELMORA_VERSION_CHECK(0, 1, 0), "the installed headers carry their version");
static_assert(VELMORA_VERSION == VELMORA_VERSION_CHECK(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_PATCH), "");

int main()
{
    const Velmora::PropertyInfo info = Velmora::PropertyInfo::fromName(QStringLiteral("bitrate"));
    const QString text = info.name() + QLatin1Char('=') + info.formatAsDisplayString(128000);
    std::puts(text.toUtf8().constData());
    return text == QLatin1String("bitRate=128 kbit/s") ? 0 : 1;
}
