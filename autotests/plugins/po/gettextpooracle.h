#ifndef VELMORA_GETTEXTPOORACLE_H
#define VELMORA_GETTEXTPOORACLE_H

#include "poreader.h"

#include <QByteArray>

namespace VelmoraTest
{
/**
 * Reads @p data with libgettextpo into @p reading, counting as the extractor
 * counts. False when gettext gave up on a fatal error. Not reentrant.
 */
bool readWithGettextPo(const QByteArray &data, Velmora::PoCatalogue *reading);

/// libgettextpo's po_header_field(); null when the field is missing.
QByteArray gettextPoHeaderField(const QByteArray &header, const char *name);
}

#endif
