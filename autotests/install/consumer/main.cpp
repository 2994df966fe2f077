// An application of the installed library: includes the umbrella header and
// uses the vocabulary, as any consumer would.
#include <velmora/velmora.h>

#include <QDebug>
#include <QMetaEnum>

#include <cstdio>
#include <cstring>

// The installed version header comes with the umbrella header.
static_assert(VELMORA_VERSION >= VELMORA_VERSION_CHECK(0, 1, 0), "the installed headers carry their version");
static_assert(VELMORA_VERSION == VELMORA_VERSION_CHECK(VELMORA_VERSION_MAJOR, VELMORA_VERSION_MINOR, VELMORA_VERSION_PATCH), "");

int main()
{
    const Velmora::PropertyInfo info = Velmora::PropertyInfo::fromName(QStringLiteral("bitrate"));
    const QString text = info.name() + QLatin1Char('=') + info.formatAsDisplayString(128000);
    std::puts(text.toUtf8().constData());
    // The enumerations' names reach the application through the meta-object system.
    QString debugged;
    QDebug(&debugged).nospace() << Velmora::Property::AlbumArtist << ' ' << Velmora::Type::Audio;
    std::puts(debugged.toUtf8().constData());
    const char *key = QMetaEnum::fromType<Velmora::Property::Property>().valueToKey(Velmora::Property::Description);
    // The library's own version, at run time.
    std::printf("%s\n", Velmora::version());
    return text == QLatin1String("bitRate=128 kbit/s")
            && debugged == QLatin1String("Velmora::Property::AlbumArtist Velmora::Type::Audio") && key
            && std::strcmp(key, "Description") == 0 && std::strcmp(Velmora::version(), VELMORA_VERSION_STRING) == 0
        ? 0
        : 1;
}
