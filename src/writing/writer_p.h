/*
 * Holds a writer's state behind its public class; by default the writer owns its plug-in.
 */
#ifndef VELMORA_WRITER_P_H
#define VELMORA_WRITER_P_H

#include <velmora/writing.h>

namespace Velmora
{
struct WriterPrivate {
    WriterPlugin *plugin = nullptr;
    Writer::WriterPluginOwnership ownership = Writer::OwnedByWriter;
    WriteStatus status;
    QList<Property::Property> unwritten;
};
}

#endif
