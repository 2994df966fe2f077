// An application of the installed library: includes the umbrella header and
// uses the vocabulary, as any consumer would.
#include <velmora/velmora.h>

#include <cstdio>

int main()
{
    const Velmora::PropertyInfo info = Velmora::PropertyInfo::fromName(QStringLiteral("bitrate"));
    const QString text = info.name() + QLatin1Char('=') + info.formatAsDisplayString(128000);
    std::puts(text.toUtf8().constData());
    return text == QLatin1String("bitRate=128 kbit/s") ? 0 : 1;
}
