#ifndef VELMORA_IWORK_IWAARCHIVE_P_H
#define VELMORA_IWORK_IWAARCHIVE_P_H

#include <QByteArray>

namespace VelmoraIwork
{
/**
 * The archive stream of an object stream entry ("Index/NAME.iwa"): its chunks' snappy blocks
 * decompressed as libetonyek decompresses them (a chunk's length in the two
 * bytes after its type, a copy reaching back only within its own block), so
 * that a check sees the bytes libetonyek will parse. False when the chunks are
 * damaged, where libetonyek gives up on the entry too, or when the stream grows
 * past @p limit bytes.
 */
bool decompressIwa(const QByteArray &framed, qint64 limit, QByteArray *archive);

/**
 * Whether every table tile (objects of type 6002) in @p archive gives each of
 * its rows the column offsets it names: libetonyek takes a row whose offsets
 * are present but empty for one that has them and reads them through a null
 * stream. False too for a tile that is no well-formed message.
 */
bool tileRowsAreComplete(const QByteArray &archive);
}

#endif
