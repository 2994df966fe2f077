// The paragraph and text engine of the office formats: how each XML vocabulary
// marks up paragraphs, and one reader of them that keeps within the report's limits.
#ifndef VELMORA_OFFICETEXT_H
#define VELMORA_OFFICETEXT_H

#include "boundedxmlreader.h"
#include "documentreport.h"

#include <QSet>
#include <QString>

namespace Velmora
{
namespace Office
{
using Report = DocumentReport;
constexpr qint64 MetaDataLimit = DocumentReport::MetaDataLimit;
constexpr qint64 BodyInputLimit = DocumentReport::BodyInputLimit;
constexpr int TextLimit = DocumentReport::TextLimit;

// The namespaces more than one part of the reader uses.
const QString OfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString TextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString DrawNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString DcNs = QStringLiteral("http://purl.org/dc/elements/1.1/");

// An element's name with its namespace, as the tables below hold them.
QString key(const QString &ns, const QString &name);
QString key(const QXmlStreamReader &xml);

// How paragraphs and their text are marked up in one XML vocabulary.
struct ParagraphSyntax {
    QSet<QString> paragraphs;
    // Elements whose character data is text; empty means all character data in a paragraph.
    QSet<QString> texts;
    QSet<QString> lineBreaks;
    QSet<QString> tabs;
    // Subtrees that hold no body text (deleted changes, comments, duplicates).
    QSet<QString> skipped;
};

// Reads the paragraphs of the element the reader is in; counts its draw:page elements
// into @p pages when given, also past the text limit, since an entry is read only once.
void readParagraphs(BoundedXmlReader &reader, const ParagraphSyntax &syntax, Report &report, int *pages = nullptr);
}
}

#endif
