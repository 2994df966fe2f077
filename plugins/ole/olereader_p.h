#ifndef VELMORA_OLE_OLEREADER_P_H
#define VELMORA_OLE_OLEREADER_P_H

#include <QJsonObject>
#include <QString>

namespace VelmoraOle
{
// A property-set stream larger than this is not read: real ones hold a few
// kilobytes, a thumbnail at most some hundred.
constexpr qint64 PropertySetLimit = 4 * 1024 * 1024;
// The longest value taken from a property, in characters.
constexpr int ValueLimit = 64 * 1024;
// A message's body handed over as text, in characters.
constexpr int TextLimit = 8 * 1024 * 1024;

/**
 * Sets up libgsf and loads the character-set converters of the code pages a
 * property set may name, while files can still be opened: a long-lived helper
 * calls it before it confines itself, after which glibc could not load them.
 */
void prepareReading();

/**
 * Reads the OLE2 compound file open on @p fd (from offset 0, never written) and
 * returns, with @p withMetaData, its metadata keyed by canonical property names,
 * with "typeInfo" for the kind of document its main stream shows: for Office
 * 97-2003 documents, the summary and document summary information; for an Outlook
 * message, its subject, sender and date; and with @p withText a message's body as
 * "text".
 * Returns false and sets @p error when the file is no compound file, or when its
 * properties are damaged; @p properties then holds what could still be read.
 */
bool readOleFile(int fd, bool withMetaData, bool withText, QJsonObject *properties, QString *error);

// The same for the file at @p path.
bool readOleFile(const QString &path, bool withMetaData, bool withText, QJsonObject *properties, QString *error);

/**
 * Whether the property-set stream @p data is laid out within its own bounds:
 * every section, property and dictionary entry it declares ends inside it.
 * libgsf trusts these lengths, so a stream that fails is not handed to it.
 */
bool propertySetIsConsistent(const QByteArray &data);

/**
 * @p data in the charset @p charset as glibc names it ("CP1252"), or as Latin-1
 * when there is no converter for it or the bytes are not of it. The converters
 * of the Windows code pages are loaded by prepareReading().
 */
QString decodeCodePage(const QByteArray &data, const char *charset);
}

#endif
