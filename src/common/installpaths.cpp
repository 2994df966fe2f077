#include "common/installpaths_p.h"

namespace Velmora
{
namespace InstallPaths
{
QString pluginDir()
{
    return QStringLiteral(VELMORA_INSTALLED_PLUGIN_DIR);
}

QString externalExtractorDir()
{
    return QStringLiteral(VELMORA_INSTALLED_LIBEXEC_DIR "/ox5/velmora/externalextractors");
}

QString externalWriterDir()
{
    return QStringLiteral(VELMORA_INSTALLED_LIBEXEC_DIR "/ox5/velmora/writers/externalwriters");
}

QString localeDir()
{
    return QStringLiteral(VELMORA_INSTALLED_LOCALE_DIR);
}
}
}
