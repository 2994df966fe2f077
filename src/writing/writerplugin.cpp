/*
 * Keeps the constructor and destructors of two plug-in base types out of line.
 */
#include <velmora/writing.h>

namespace Velmora
{
WriterPlugin::WriterPlugin(QObject *parent)
    : QObject(parent)
{
}

WriterPlugin::~WriterPlugin() = default;

WriterStatusInterface::~WriterStatusInterface() = default;
}
