#ifndef VELMORA_INSTALLPATHS_P_H
#define VELMORA_INSTALLPATHS_P_H

#include <QString>

namespace Velmora
{
namespace InstallPaths
{
// Where extractor and writer plug-ins are looked for below every Qt plug-in directory.
QString extractorPluginSubdir(); // "ox5/velmora" ("ox6/velmora" on Qt 6)
QString writerPluginSubdir(); // "ox5/velmora/writers"

// Absolute directories fixed when the library was built.
QString pluginDir(); // the Qt plug-in directory that holds extractorPluginSubdir()
QString externalExtractorDir(); // <prefix>/lib/libexec/ox5/velmora/externalextractors
QString externalWriterDir(); // <prefix>/lib/libexec/ox5/velmora/writers/externalwriters
QString localeDir(); // <prefix>/share/locale

// How long the helper protocol waits for a helper to start and to finish: 30 s in
// the library; the tests' own build of these values waits less, so that a hung helper
// fails quickly there without any switch in what is shipped.
int helperWaitMilliseconds();
}
}

#endif
