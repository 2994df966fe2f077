/*
 * Every function here returns a value that build macros fix at compile time; nothing is looked up
 * or checked on disk.
 */
#include "common/installpaths_p.h"

namespace Velmora
{
namespace InstallPaths
{
QString pluginDir()
{
    return QStringLiteral(VELMORA_INSTALLED_PLUGIN_DIR);
}

QString extractorPluginSubdir()
{
    return QStringLiteral(VELMORA_EXTRACTOR_PLUGIN_SUBDIR);
}

QString writerPluginSubdir()
{
    return QStringLiteral(VELMORA_WRITER_PLUGIN_SUBDIR);
}

QString externalExtractorDir()
{
    // Adjacent literals are joined by the preprocessor's output, so both macros must expand to
    // string literals.
    return QStringLiteral(VELMORA_INSTALLED_LIBEXEC_DIR "/" VELMORA_EXTERNAL_EXTRACTOR_SUBDIR);
}

QString externalWriterDir()
{
    return QStringLiteral(VELMORA_INSTALLED_LIBEXEC_DIR "/" VELMORA_EXTERNAL_WRITER_SUBDIR);
}

QString localeDir()
{
    return QStringLiteral(VELMORA_INSTALLED_LOCALE_DIR);
}

int helperWaitMilliseconds()
{
    // Starting a helper and the exchange with it each take a fresh deadline from this, so one run
    // can wait about twice as long.
    return VELMORA_HELPER_WAIT_MILLISECONDS;
}
}
}
