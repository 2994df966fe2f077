#ifndef VELMORA_ZIPENTRYREPLACEMENT_H
#define VELMORA_ZIPENTRYREPLACEMENT_H

#include <QByteArray>
#include <QString>

namespace Velmora
{
/**
 * The zip file @p package with its entry @p name replaced by @p data (deflated),
 * in @p edited: every other entry is copied as it is, compressed data included,
 * in its place. All in memory, so that nothing but the caller writes a file.
 * Returns an empty string on success, else the reason.
 */
QString replaceZipEntry(const QByteArray &package, const QString &name, const QByteArray &data, QByteArray *edited);
}

#endif
