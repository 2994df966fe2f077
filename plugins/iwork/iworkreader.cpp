#include "iworkreader_p.h"

#include "iwaarchive_p.h"

#include <QFile>
#include <QStringList>

#include <libetonyek/libetonyek.h>
#include <librevenge-generators/librevenge-generators.h>
#include <librevenge-stream/librevenge-stream.h>

#include <memory>

namespace VelmoraIwork
{
namespace
{
using libetonyek::EtonyekDocument;

/**
 * One of librevenge's text generators that keeps no more text than a budget of
 * UTF-8 bytes allows: what libetonyek sends beyond it is dropped as it comes,
 * so a document of endless text costs no more memory than the limit. The
 * structure (slides, sheets) is still followed to the end.
 */
template <typename Generator> class BoundedGenerator : public Generator
{
public:
    template <typename Output>
    BoundedGenerator(Output &output, qint64 budget)
        : Generator(output)
        , m_budget(budget)
    {
    }

    void insertText(const librevenge::RVNGString &text) override
    {
        if (m_budget > 0) {
            m_budget -= text.size();
            Generator::insertText(text);
        }
    }

private:
    qint64 m_budget;
};

// Enough bytes for TextLimit characters of any script.
constexpr qint64 TextBudget = 4 * qint64(TextLimit);

// The generators' lines without the blank ones and the spaces around them: a
// slide's or a table's empty paragraphs and cells.
QString tidyLines(const QString &text)
{
    QStringList lines;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty()) {
            lines.append(trimmed);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString joined(const librevenge::RVNGStringVector &parts)
{
    QString text;
    for (unsigned i = 0; i < parts.size() && text.size() < TextLimit; ++i) {
        text += QString::fromUtf8(parts[i].cstr()) + QLatin1Char('\n');
    }
    return text;
}

// The most of one "Index/*.iwa" entry that is read, and what it may decompress to.
constexpr qint64 EntryLimit = 256 * 1024 * 1024;

// The bytes of the package's entry @p name, within EntryLimit; false beyond it.
bool readEntry(librevenge::RVNGInputStream &package, const char *name, QByteArray *data)
{
    const std::unique_ptr<librevenge::RVNGInputStream> entry(package.getSubStreamByName(name));
    data->clear();
    while (entry && !entry->isEnd()) {
        unsigned long read = 0;
        const unsigned char *bytes = entry->read(64 * 1024, read);
        if (!bytes || read == 0) {
            break;
        }
        if (data->size() + qint64(read) > EntryLimit) {
            return false;
        }
        data->append(reinterpret_cast<const char *>(bytes), int(read));
    }
    return true;
}

// Whether libetonyek may be handed the package: every object stream it can
// reach (any "Index/*.iwa" entry) is checked for what it would read through a
// null stream (see tileRowsAreComplete()). An entry whose chunks are damaged is
// one libetonyek gives up on, and passes.
bool isSafeToParse(librevenge::RVNGInputStream &package, QString *error)
{
    QByteArray framed;
    QByteArray archive;
    for (unsigned i = 0; i < package.subStreamCount(); ++i) {
        const char *name = package.subStreamName(i);
        const QByteArray entry(name ? name : "");
        if (!entry.startsWith("Index/") || !entry.endsWith(".iwa")) {
            continue;
        }
        if (!readEntry(package, name, &framed)) {
            *error = QStringLiteral("An object stream of the package is larger than %1 MiB").arg(EntryLimit >> 20);
            return false;
        }
        if (decompressIwa(framed, EntryLimit, &archive) && !tileRowsAreComplete(archive)) {
            *error = QStringLiteral("A table of the document names cells it does not hold");
            return false;
        }
    }
    return true;
}

// Parses the document with the generator of its kind; @p text gets what it wrote,
// @p slides a presentation's slide count.
bool parseDocument(librevenge::RVNGInputStream &input, EtonyekDocument::Type type, qint64 budget, QString *text,
                   int *slides)
{
    if (type == EtonyekDocument::TYPE_PAGES) {
        librevenge::RVNGString document;
        BoundedGenerator<librevenge::RVNGTextTextGenerator> generator(document, budget);
        const bool parsed = EtonyekDocument::parse(&input, &generator);
        *text = QString::fromUtf8(document.cstr());
        return parsed;
    }
    librevenge::RVNGStringVector parts;
    bool parsed = false;
    if (type == EtonyekDocument::TYPE_KEYNOTE) {
        BoundedGenerator<librevenge::RVNGTextPresentationGenerator> generator(parts, budget);
        parsed = EtonyekDocument::parse(&input, &generator);
        *slides = int(parts.size());
    } else {
        BoundedGenerator<librevenge::RVNGTextSpreadsheetGenerator> generator(parts, budget);
        parsed = EtonyekDocument::parse(&input, &generator);
    }
    *text = joined(parts);
    return parsed;
}
}

bool readIworkFile(const QString &path, bool withMetaData, bool withText, QJsonObject *properties, QString *error)
{
    librevenge::RVNGFileStream input(QFile::encodeName(path).constData());
    if (!input.isStructured() || !input.existsSubStream("Index/Document.iwa")) {
        return true;
    }
    EtonyekDocument::Type type = EtonyekDocument::TYPE_UNKNOWN;
    if (EtonyekDocument::isSupported(&input, &type) == EtonyekDocument::CONFIDENCE_NONE
        || type == EtonyekDocument::TYPE_UNKNOWN) {
        *error = QStringLiteral("The package holds no document libetonyek can read");
        return false;
    }
    const bool counted = withMetaData && type == EtonyekDocument::TYPE_KEYNOTE;
    if (!withText && !counted) {
        return true;
    }
    if (!isSafeToParse(input, error)) {
        return false;
    }
    QString text;
    int slides = -1;
    const bool parsed = parseDocument(input, type, withText ? TextBudget : 0, &text, &slides);
    text = tidyLines(text).left(TextLimit);
    if (withText && !text.isEmpty()) {
        properties->insert(QStringLiteral("text"), text);
    }
    if (!parsed) {
        *error = QStringLiteral("libetonyek could not read the document");
        return false;
    }
    if (counted && slides >= 0) {
        properties->insert(QStringLiteral("pageCount"), slides);
    }
    return true;
}
}
