// FictionBook 2 e-books: the title information of the description (title,
// authors, language, date, annotation, keywords, genres), the program that
// made the file and its publisher, and the text of the bodies. Books in an
// 8-bit code page (windows-1251 is common) are turned into UTF-8 as they are
// read, so that the XML reader gets the same bytes on every Qt. A zipped book
// (".fb2.zip") is read from its one ".fb2" entry, inflated as it is read.

#include "fictionbookextractor_mimetypes.h"

#include "boundedxmlreader.h"
#include "documentreport.h"
#include "extractorinput_p.h"
#include "regularfile_p.h"
#include "textdecoder.h"
#include "xmlwalk.h"
#include "zippackage.h"

#include <velmora/extraction.h>

#include <QRegularExpression>

#include <memory>

namespace Velmora
{
namespace
{
const QString FictionBookNamespace = QStringLiteral("http://www.gribuser.ru/xml/fictionbook/2.0");

// The encoding an XML declaration at the start of @p head names; empty when none does.
QByteArray declaredEncoding(const QByteArray &head)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression declaration(
        QStringLiteral("^<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9_.:-]{1,40})[\"']"));
    return declaration.match(QString::fromLatin1(head.left(256))).captured(1).toLatin1();
}

bool isUnicode(const QByteArray &encoding)
{
    return encoding.isEmpty() || encoding.toLower().startsWith("utf");
}

// The file's bytes, re-encoded from @p decoder's code page to UTF-8 piece by
// piece, with the XML declaration's encoding changed to say so.
BoundedXmlReader::Source utf8Source(BoundedXmlReader::Source file, TextDecoder decoder)
{
    struct State {
        BoundedXmlReader::Source file;
        TextDecoder decoder;
        bool first = true;
    };
    auto state = std::make_shared<State>(State{std::move(file), std::move(decoder)});
    return [state](qint64 maxBytes) {
        QByteArray bytes = state->decoder.decode(state->file(maxBytes)).toUtf8();
        if (state->first) {
            thread_local const QRegularExpression encoding(
                QStringLiteral("(^<\\?xml[^>]*encoding\\s*=\\s*[\"'])[^\"']*"));
            const QString head = QString::fromUtf8(bytes.left(256));
            const QRegularExpressionMatch match = encoding.match(head);
            if (match.hasMatch()) {
                bytes.replace(0, match.capturedEnd(), match.captured(1).toUtf8() + "UTF-8");
            }
            state->first = false;
        }
        return bytes;
    };
}

// The book's XML from @p raw, its bytes: as they are, or turned into UTF-8 from the
// code page the declaration names. The first bytes are read ahead to find it.
BoundedXmlReader::Source bookSource(BoundedXmlReader::Source raw)
{
    if (!raw) {
        return raw;
    }
    auto head = std::make_shared<QByteArray>(raw(256));
    const QByteArray encoding = declaredEncoding(*head);
    BoundedXmlReader::Source file = [raw, head](qint64 maxBytes) {
        if (head->isEmpty()) {
            return raw(maxBytes);
        }
        const QByteArray given = head->left(int(qMin<qint64>(maxBytes, head->size())));
        head->remove(0, given.size());
        return given;
    };
    if (isUnicode(encoding)) {
        return file;
    }
    TextDecoder decoder = TextDecoder::forCharset(encoding);
    return decoder.isValid() ? utf8Source(std::move(file), std::move(decoder)) : file;
}

bool isBook(const QXmlStreamReader &xml, const char *name)
{
    return XmlWalk::isElement(xml, FictionBookNamespace, name);
}

using XmlWalk::readChildren;

// Elements that hold a paragraph of a book's text, of its annotation too; emphasis,
// links and other inline elements add nothing but their text.
XmlWalk::TextRole textRole(const QXmlStreamReader &xml)
{
    const bool paragraph =
        isBook(xml, "p") || isBook(xml, "v") || isBook(xml, "subtitle") || isBook(xml, "text-author");
    return paragraph ? XmlWalk::TextRole::Paragraph : XmlWalk::TextRole::Inline;
}

/// The text of the current element, a paragraph per paragraph element, each handed to @p paragraph.
template <typename Paragraph> void readText(BoundedXmlReader &reader, Paragraph paragraph, int maxChars)
{
    XmlWalk::readParagraphs(reader, textRole, paragraph, maxChars);
}

// "First Middle Last", or the nickname of an author who gives no name.
QString authorName(BoundedXmlReader &reader)
{
    QStringList parts;
    QString nickname;
    const QXmlStreamReader &xml = reader.xml();
    readChildren(reader, [&] {
        if (isBook(xml, "first-name") || isBook(xml, "middle-name") || isBook(xml, "last-name")) {
            parts.append(reader.readElementText(DocumentReport::ValueLimit).simplified());
        } else if (isBook(xml, "nickname")) {
            nickname = reader.readElementText(DocumentReport::ValueLimit).simplified();
        } else {
            reader.skipCurrentElement();
        }
    });
    parts.removeAll(QString());
    return parts.isEmpty() ? nickname : parts.join(QLatin1Char(' '));
}

QString annotation(BoundedXmlReader &reader)
{
    QStringList paragraphs;
    readText(
        reader,
        [&](const QString &text) {
            if (!text.simplified().isEmpty()) {
                paragraphs.append(text.simplified());
            }
        },
        DocumentReport::ValueLimit);
    return paragraphs.join(QLatin1Char('\n'));
}

void readTitleInfo(BoundedXmlReader &reader, DocumentReport *report)
{
    const QXmlStreamReader &xml = reader.xml();
    readChildren(reader, [&] {
        if (isBook(xml, "book-title")) {
            report->addString(Property::Title, reader.readElementText().simplified());
        } else if (isBook(xml, "author")) {
            report->addString(Property::Author, authorName(reader));
        } else if (isBook(xml, "lang")) {
            report->addString(Property::Language, reader.readElementText());
        } else if (isBook(xml, "genre")) {
            report->addString(Property::Genre, reader.readElementText());
        } else if (isBook(xml, "keywords")) {
            report->addKeywords(reader.readElementText());
        } else if (isBook(xml, "annotation")) {
            report->addString(Property::Description, annotation(reader));
        } else if (isBook(xml, "date")) {
            // The value attribute holds the date in ISO form; the text may be free ("spring 1999").
            const QString value = xml.attributes().value(QLatin1String("value")).toString();
            const QString text = reader.readElementText();
            report->addDate(Property::CreationDate, value.trimmed().isEmpty() ? text : value);
        } else {
            reader.skipCurrentElement();
        }
    });
}

// The one value of the child @p name of the current element that counts.
void readChildValue(BoundedXmlReader &reader, const char *name, Property::Property property, DocumentReport *report)
{
    const QXmlStreamReader &xml = reader.xml();
    readChildren(reader, [&] {
        if (isBook(xml, name)) {
            report->addString(property, reader.readElementText());
        } else {
            reader.skipCurrentElement();
        }
    });
}

void readDescription(BoundedXmlReader &reader, DocumentReport *report)
{
    const QXmlStreamReader &xml = reader.xml();
    readChildren(reader, [&] {
        if (isBook(xml, "title-info")) {
            readTitleInfo(reader, report);
        } else if (isBook(xml, "document-info")) {
            readChildValue(reader, "program-used", Property::Generator, report);
        } else if (isBook(xml, "publish-info")) {
            readChildValue(reader, "publisher", Property::Publisher, report);
        } else {
            reader.skipCurrentElement();
        }
    });
}

// False, after a warning, when the source holds no FictionBook document.
bool readBook(BoundedXmlReader::Source source, ExtractionResult *result)
{
    BoundedXmlReader reader(std::move(source), DocumentReport::BodyInputLimit);
    const QXmlStreamReader &xml = reader.xml();
    if (!XmlWalk::toRoot(reader) || !isBook(xml, "FictionBook")) {
        ExtractorInput::warn(result, "Not a readable FictionBook document");
        return false;
    }
    DocumentReport report(result);
    report.addType(Type::Document);
    readChildren(reader, [&] {
        if (isBook(xml, "description") && report.wantsMetaData()) {
            readDescription(reader, &report);
        } else if (isBook(xml, "body") && report.wantsText()) {
            readText(
                reader, [&](const QString &text) { report.paragraph(text); }, report.textLeft());
        } else {
            reader.skipCurrentElement(); // pictures (binary), and the description when only text is asked for
        }
    });
    return true;
}

// A zipped book: its one ".fb2" entry, the package bounding what it inflates.
void readZippedBook(const QString &path, ExtractionResult *result)
{
    const ZipPackage package(path);
    QStringList books;
    for (const QString &name : package.entryNames()) {
        if (name.endsWith(QLatin1String(".fb2"), Qt::CaseInsensitive)) {
            books.append(name);
        }
    }
    if (books.size() != 1) {
        ExtractorInput::warn(result, "Not a zipped FictionBook document: it holds no single book");
        return;
    }
    const BoundedXmlReader::Source entry = package.chunks(books.first());
    if (!readBook(bookSource(entry), result)) {
        return;
    }
    // Reading on to the entry's end has its checksum checked; a book ends with its
    // root element, so what follows is at most some white space.
    qint64 left = 1 << 20;
    for (QByteArray rest = entry(left); !rest.isEmpty() && left > 0; rest = entry(left)) {
        left -= rest.size();
    }
    // What came before the damage is kept.
    if (package.isDamaged()) {
        ExtractorInput::warn(result, "The compressed document is damaged");
    }
}
}

class FictionBookExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "fictionbookextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit FictionBookExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))
            || !RegularFile::isRegular(result->inputUrl())) {
            return;
        }
        const QString path = result->inputUrl();
        if (RegularFile::readHead(path, 4) == QByteArray("PK\x03\x04")) {
            readZippedBook(path, result);
        } else {
            readBook(bookSource(BoundedXmlReader::fileSource(path)), result);
        }
    }
};
}

#include "fictionbookextractor.moc"
