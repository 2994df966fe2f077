#ifndef VELMORA_DJVU_DJVUREADER_P_H
#define VELMORA_DJVU_DJVUREADER_P_H

#include <QJsonObject>
#include <QString>

namespace VelmoraDjvu
{
// The text layer handed over, in characters.
constexpr int TextLimit = 8 * 1024 * 1024;

/**
 * Reads the DjVu document at @p path (opened read-only, never written) and
 * returns its metadata keyed by canonical property names, with "typeInfo" set
 * to "Document": the page count, the first page's width and height in pixels,
 * what the document's metadata annotations say (title, author, subject,
 * keywords, creator and producer as generator, publisher, creation date) and,
 * when @p withText, the text layer of its pages, in page order, within
 * TextLimit, as "text". Of an indirect document, whose pages are files of
 * their own, only the page count: the files its index names are never opened.
 * Returns false and sets @p error when the file is no DjVu document it can
 * read; @p properties is then left unchanged.
 */
bool extractDjvuMetadata(const QString &path, bool withText, QJsonObject *properties, QString *error);
}

#endif
