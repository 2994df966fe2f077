#ifndef VELMORA_IWORK_IWORKREADER_P_H
#define VELMORA_IWORK_IWORKREADER_P_H

#include <QJsonObject>
#include <QString>

namespace VelmoraIwork
{
// The document's text handed over, in characters.
constexpr int TextLimit = 8 * 1024 * 1024;

/**
 * Reads the iWork package at @p path (opened read-only, never written), when it
 * is of the format saved since 2013 (an "Index/Document.iwa" entry), and returns
 * its properties keyed by canonical property names: with @p withMetaData a
 * presentation's slide count as "pageCount", with @p withText the text as
 * "text", a paragraph (a slide, a table) a line, within TextLimit. A package of
 * the XML format of 2009, which the office extractor reads, and a file that is
 * no package give nothing and no error. Returns false and sets @p error when
 * libetonyek does not take the package for a document or fails to read it;
 * @p properties then holds what was read before the failure.
 */
bool readIworkFile(const QString &path, bool withMetaData, bool withText, QJsonObject *properties, QString *error);
}

#endif
