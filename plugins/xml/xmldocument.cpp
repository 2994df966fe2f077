/*
 * Turns one XML document, read as a stream, into metadata, paragraphs of text and translation unit
 * counts. The reader is advanced to the root, whose name, namespace, MIME type and public
 * identifier pick a dialect; a Walker then goes from the root's start to its end. For each element
 * it compares the stack of open names with the dialect's parsed paths and sends what matches to
 * the report, while loose character data gathers in a TextCollector first. Reader and report are
 * shared by reference, so a rule that takes an element's text also moves the reader to that
 * element's end.
 */
#include "xmldocument.h"

#include "boundedxmlreader.h"
#include "documentreport.h"
#include "extractorinput_p.h"
#include "xmldialect.h"

#include <QRegularExpression>
#include <QSet>
#include <QVector>

namespace Velmora
{
namespace
{
// Text is handed on in paragraphs of about this many characters at most.
constexpr int ParagraphSize = 4096;

// The XML namespaces standard binds the prefix "xml" to this URI, so xml:lang is found under it
// without a declaration in the document.
const QString XmlNamespace = QStringLiteral("http://www.w3.org/XML/1998/namespace");

// A rule's path, parsed: the names each step may have, below the root.
struct Path {
    bool anyDepth = false;
    QVector<QStringList> steps;
};

// "//trans-unit|segment/source" gives anyDepth and two steps, [trans-unit, segment] and [source].
Path parsePath(const char *text)
{
    Path path;
    QString rest = QString::fromLatin1(text);
    if (rest.startsWith(QLatin1String("//"))) {
        path.anyDepth = true;
        rest = rest.mid(2);
    }
    // Splitting an empty string would give one empty step; the root's path "" must have none to
    // match an empty stack.
    if (!rest.isEmpty()) {
        for (const QString &step : rest.split(QLatin1Char('/'))) {
            path.steps.append(step.split(QLatin1Char('|')));
        }
    }
    return path;
}

// True when the element whose ancestors below the root and own name are @p stack is at @p path.
bool isAt(const Path &path, const QStringList &stack)
{
    const int steps = path.steps.size();
    if (path.anyDepth ? stack.size() < steps : stack.size() != steps) {
        return false;
    }
    // The steps are compared with the innermost names: with the stack file, body, trans-unit,
    // source and two steps the offset is 2. Without anyDepth the sizes are equal and the offset is
    // 0.
    const int offset = stack.size() - steps;
    for (int i = 0; i < steps; ++i) {
        const QStringList &names = path.steps.at(i);
        if (names.first() != QLatin1String("*") && !names.contains(stack.at(offset + i))) {
            return false;
        }
    }
    return true;
}

// A missing attribute compares as an empty string, so "notr!=true" accepts an element without
// notr, while "translatable=yes" refuses one without translatable. No condition accepts every
// element.
bool holds(const char *condition, const QXmlStreamAttributes &attributes)
{
    if (!condition) {
        return true;
    }
    const QString text = QString::fromLatin1(condition);
    // Looked for first, since "!=" contains "=": split at "=" alone, "notr!=true" would name an
    // attribute "notr!".
    const bool negated = text.contains(QLatin1String("!="));
    const QStringList parts = text.split(negated ? QStringLiteral("!=") : QStringLiteral("="));
    return (attributes.value(parts.first()) == parts.last()) != negated;
}

// Escaped HTML (a feed's summary) as text: tags dropped, the common entities replaced.
QString htmlText(const QString &html)
{
    QString text;
    text.reserve(html.size());
    bool inTag = false;
    for (int i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        // The closing '>' becomes a space, so "one<br>two" gives "one two" and not "onetwo". A '<'
        // before anything but a letter, '/' or '!' is kept, as in "a < b".
        if (inTag) {
            inTag = c != QLatin1Char('>');
            text += inTag ? QString() : QStringLiteral(" ");
        } else if (c == QLatin1Char('<') && i + 1 < html.size()
                   && (html.at(i + 1).isLetter() || html.at(i + 1) == QLatin1Char('/')
                       || html.at(i + 1) == QLatin1Char('!'))) {
            inTag = true;
        } else {
            text += c;
        }
    }
    static const char *const entities[][2] = {{"&lt;", "<"},   {"&gt;", ">"},   {"&quot;", "\""}, {"&#39;", "'"},
                                              {"&apos;", "'"}, {"&nbsp;", " "}, {"&amp;", "&"}};
    // Entities are replaced after the tags are gone, so an escaped "&lt;b&gt;" stays visible as
    // "<b>". "&amp;" comes last: "&amp;lt;" must end as "&lt;" and not be unescaped twice.
    for (const auto &entity : entities) {
        text.replace(QLatin1String(entity[0]), QLatin1String(entity[1]));
    }
    return text.simplified();
}

// Elements of a name that hold no name: an author's address, affiliation, mail.
bool isAside(const QString &name)
{
    static const QStringList asides = {QStringLiteral("affiliation"), QStringLiteral("address"),
                                       QStringLiteral("email"),       QStringLiteral("uri"),
                                       QStringLiteral("contrib"),     QStringLiteral("personblurb")};
    return asides.contains(name);
}

// The name of "mary@example.org (Mary Pike)", as RSS gives a person; else the text as it is.
QString personOf(const QString &value)
{
    static const QRegularExpression mailbox(QStringLiteral("^\\S+@\\S+\\s+\\((.+)\\)$"));
    const QString simplified = value.simplified();
    const QRegularExpressionMatch match = mailbox.match(simplified);
    return match.hasMatch() ? match.captured(1).trimmed() : simplified;
}

// Character data joined into paragraphs, a space where an element starts or
// ends between words, none before punctuation.
class TextCollector
{
public:
    explicit TextCollector(DocumentReport &report)
        : m_report(report)
    {
    }

    // Only noted, not appended: whether a space is written depends on the character that comes
    // next.
    void boundary()
    {
        m_pendingSpace = true;
    }

    void characters(const QString &text)
    {
        // The gathered text has not been reported yet, so it is taken off what the report still
        // has room for.
        const int room = m_report.textLeft() - m_text.size();
        const QString trimmed = text.trimmed();
        if (room <= 0 || trimmed.isEmpty()) {
            // A run of spaces alone still separates words. Past this check the text is not empty,
            // which front() and back() need.
            m_pendingSpace = m_pendingSpace || !text.isEmpty();
            return;
        }
        const bool spaced = m_pendingSpace || text.front().isSpace();
        // "Hello", an element with "world", then "!" gives "Hello world!": the boundary before
        // "world" writes a space, the one before "!" does not.
        if (spaced && !m_text.isEmpty() && !QStringLiteral(".,;:!?)]}").contains(trimmed.front())) {
            m_text += QLatin1Char(' ');
        }
        m_text += trimmed.left(room);
        m_pendingSpace = text.back().isSpace();
    }

    void flush()
    {
        m_report.paragraph(m_text.simplified());
        m_text.clear();
        m_pendingSpace = false;
    }

    // Asked only where an element ends, so a single long run of characters is not cut and a
    // paragraph may exceed ParagraphSize.
    void flushIfLong()
    {
        if (m_text.size() >= ParagraphSize) {
            flush();
        }
    }

private:
    DocumentReport &m_report;
    QString m_text;
    bool m_pendingSpace = false;
};

// Translation units: counted as the gettext reader counts them, where the dialect has them.
struct Units {
    int total = 0;
    int translated = 0;
    int drafts = 0;
    // The state of the unit element last met, for a target that carries none itself.
    QString lastState;

    // One unit's translation @p text in the state @p state (Qt Linguist's type, XLIFF's state).
    void translation(const QString &state, const QString &text, bool countsTotal)
    {
        if (state == QLatin1String("obsolete") || state == QLatin1String("vanished")) {
            return; // left in the file for reuse, no longer part of it
        }
        total += countsTotal ? 1 : 0;
        if (text.trimmed().isEmpty() || state == QLatin1String("new") || state == QLatin1String("initial")
            || state == QLatin1String("needs-translation")) {
            return;
        }
        // "needs-translation" has returned above and must do so before this prefix test, which
        // would make it a draft; "needs-review-translation" is one.
        const bool draft = state == QLatin1String("unfinished") || state.startsWith(QLatin1String("needs-"));
        (draft ? drafts : translated) += 1;
    }
};

// Expects the reader at the root's start element and is good for one read(), as its stacks, counts
// and reported properties are not reset.
class Walker
{
public:
    Walker(BoundedXmlReader &reader, DocumentReport &report, const XmlDialect &dialect)
        : m_reader(reader)
        , m_xml(reader.xml())
        , m_report(report)
        , m_dialect(dialect)
        , m_text(report)
    {
        for (std::size_t i = 0; i < dialect.ruleCount; ++i) {
            m_paths.append(parsePath(dialect.rules[i].path));
            // XLIFF has both kinds of rule, so its units are counted at their own elements; Qt
            // Linguist has only targets, which then count the total too.
            m_countsUnits = m_countsUnits || dialect.rules[i].take == Take::UnitTarget;
            m_unitsApart = m_unitsApart || dialect.rules[i].take == Take::Unit;
        }
    }

    // From the root's start to its end.
    void read()
    {
        const QXmlStreamAttributes attributes = m_xml.attributes();
        // Reported before the rules run: the first language wins, so a rule's language attribute
        // counts only when the root has no xml:lang.
        reportValue(XmlRule{"", Property::Language}, attributes.value(XmlNamespace, QStringLiteral("lang")).toString());
        bool hidden = false;
        // The stack is still empty, so only rules with the path "" apply. Those in the tables all
        // take an attribute; one that read the root's text would use up the document, and the
        // result is not looked at here.
        applyRules(attributes, &hidden);
        // The root's entry makes m_hidden one longer than m_stack, so last() is valid throughout
        // the walk.
        m_hidden.append(hidden);
        while (m_reader.readNext()) {
            if (m_xml.isStartElement()) {
                start();
            } else if (m_xml.isEndElement()) {
                if (m_stack.isEmpty()) {
                    break; // the root's end
                }
                end();
            } else if (m_xml.isCharacters() && m_dialect.characterDataIsText && !m_hidden.last()
                       && m_report.wantsText()) {
                m_text.characters(m_xml.text().toString());
            }
        }
        m_text.flush();
        reportUnits();
    }

private:
    void start()
    {
        // Pushed before the rules are tried, because paths include the element's own name.
        m_stack.append(m_xml.name().toString());
        m_text.boundary();
        // Starts from the parent's value, so everything below a hidden element is hidden too,
        // though rules still apply there.
        bool hidden = m_hidden.last();
        const bool script = m_xml.name() == QLatin1String("script") || m_xml.name() == QLatin1String("style");
        if (applyRules(m_xml.attributes(), &hidden) || (script && m_dialect.characterDataIsText)) {
            // A rule that took the text has left the reader at the element's end; skipping from
            // there would run on into the parent. As the end is used up either way, end() is not
            // called for this element and its name is popped here.
            if (!m_xml.isEndElement()) {
                m_reader.skipCurrentElement(); // a script's code is no text
            }
            m_stack.removeLast();
            return;
        }
        m_hidden.append(hidden);
    }

    void end()
    {
        m_stack.removeLast();
        m_hidden.removeLast();
        // In a generic document, two <p> directly below the root become two paragraphs; elements
        // deeper down only put a space between words.
        if (m_stack.isEmpty()) {
            m_text.flush(); // a part of the document, below the root, ends
        } else {
            m_text.boundary();
            m_text.flushIfLong();
        }
    }

    // The rules at the current element; true when one of them read the element to its end.
    bool applyRules(const QXmlStreamAttributes &attributes, bool *hidden)
    {
        // Rules are tried in table order. Attribute, Hidden and Unit rules can all act on one
        // element, but the first that reads its text ends the loop, so an attribute rule for the
        // same element must stand before it.
        for (int i = 0; i < m_paths.size(); ++i) {
            const XmlRule &rule = m_dialect.rules[i];
            if (!isAt(m_paths.at(i), m_stack) || !holds(rule.condition, attributes)) {
                continue;
            }
            if (rule.attribute) {
                reportValue(rule, attributes.value(QLatin1String(rule.attribute)).toString());
            } else if (rule.take == Take::Hidden) {
                *hidden = true;
            } else if (rule.take == Take::Unit) {
                ++m_units.total;
                m_units.lastState = attributes.value(QLatin1String("state")).toString();
            } else {
                readValue(rule, attributes);
                return true;
            }
        }
        return false;
    }

    void readValue(const XmlRule &rule, const QXmlStreamAttributes &attributes)
    {
        switch (rule.take) {
        case Take::Words:
            reportValue(rule, readWords());
            break;
        case Take::HashQuoted: {
            const QString text = m_reader.readElementText(DocumentReport::ValueLimit).trimmed();
            // The size check keeps a lone "#", which both starts and ends with the sign, as it is;
            // "#Server#" gives "Server".
            const bool quoted =
                text.size() >= 2 && text.startsWith(QLatin1Char('#')) && text.endsWith(QLatin1Char('#'));
            reportValue(rule, quoted ? text.mid(1, text.size() - 2) : text);
            break;
        }
        case Take::Html:
            reportValue(rule, htmlText(m_reader.readElementText(DocumentReport::ValueLimit)));
            break;
        case Take::UnitTarget: {
            const QString text = m_reader.readElementText(DocumentReport::ValueLimit);
            // Qt Linguist puts the state in the translation's type, XLIFF 1.2 in the target's
            // state, XLIFF 2 on the segment around it.
            const QString state = attributes.hasAttribute(QLatin1String("type"))
                ? attributes.value(QLatin1String("type")).toString()
                : attributes.hasAttribute(QLatin1String("state")) ? attributes.value(QLatin1String("state")).toString()
                                                                  : m_units.lastState;
            m_units.translation(state, text, !m_unitsApart);
            reportValue(rule, text);
            break;
        }
        // Dates and keywords are read as plain text here and told apart in reportValue().
        default:
            reportValue(rule, m_reader.readElementText(DocumentReport::ValueLimit));
        }
    }

    // The texts of the current element's descendants, asides left out, joined by spaces.
    QString readWords()
    {
        QStringList words;
        int length = 0;
        int depth = 1;
        // The depth at which the outermost aside opened, 0 outside one. In an author with
        // firstname, surname and email, email opens at depth 2 and its end at depth 2 resets this,
        // so only the two names are joined.
        int asideDepth = 0;
        while (depth > 0 && m_reader.readNext()) {
            if (m_xml.isStartElement()) {
                ++depth;
                asideDepth = asideDepth == 0 && isAside(m_xml.name().toString()) ? depth : asideDepth;
            } else if (m_xml.isEndElement()) {
                asideDepth = depth == asideDepth ? 0 : asideDepth;
                // Reading goes on to the element's own end even when the length limit is reached,
                // as the walk continues from there.
                --depth;
            } else if (m_xml.isCharacters() && asideDepth == 0 && length < DocumentReport::ValueLimit) {
                words.append(m_xml.text().toString().trimmed());
                length += words.last().size();
            }
        }
        return words.join(QLatin1Char(' ')).simplified();
    }

    void reportValue(const XmlRule &rule, const QString &value)
    {
        if (rule.property == Property::Empty) {
            if (m_report.wantsText()) {
                // What was gathered before this element goes out first, which keeps the paragraphs
                // in document order.
                m_text.flush();
                m_report.paragraph(value.simplified());
            }
            return;
        }
        // Authors and keywords add up; of other properties the first value that is not blank is
        // kept. Blank ones are not recorded, so a later element can still give the property.
        const bool several = rule.property == Property::Author || rule.property == Property::Keywords;
        if (!m_report.wantsMetaData() || value.trimmed().isEmpty()
            || (!several && m_reported.contains(rule.property))) {
            return;
        }
        m_reported.insert(rule.property);
        if (rule.take == Take::Date) {
            addDate(rule.property, value);
        } else if (rule.take == Take::Keywords) {
            m_report.addKeywords(value);
        } else {
            m_report.addString(rule.property, rule.property == Property::Author ? personOf(value) : value.simplified());
        }
    }

    // ISO 8601 dates, and the RFC 822 ones of RSS and OPML ("Sat, 07 Sep 2002 09:42:31 GMT").
    void addDate(Property::Property property, const QString &value)
    {
        // Zone names become a numeric offset before parsing: "09:42:31 GMT" turns into "09:42:31
        // +0000". A value that does not parse as RFC 822, such as an ISO date, is handed on as
        // written.
        QString text = value.simplified();
        static const QString zones[] = {QStringLiteral(" GMT"), QStringLiteral(" UT"), QStringLiteral(" Z")};
        for (const QString &zone : zones) {
            if (text.endsWith(zone)) {
                text = text.left(text.size() - zone.size()) + QStringLiteral(" +0000");
            }
        }
        const QDateTime rfc822 = QDateTime::fromString(text, Qt::RFC2822Date);
        m_report.addDate(property, rfc822.isValid() ? rfc822.toString(Qt::ISODate) : value);
    }

    void reportUnits()
    {
        if (!m_countsUnits || !m_report.wantsMetaData()) {
            return;
        }
        m_report.addCount(Property::TranslationUnitsTotal, QString::number(m_units.total));
        m_report.addCount(Property::TranslationUnitsWithTranslation, QString::number(m_units.translated));
        m_report.addCount(Property::TranslationUnitsWithDraftTranslation, QString::number(m_units.drafts));
    }

    BoundedXmlReader &m_reader;
    // The reader's own stream, const so that the walk looks at tokens here but advances only
    // through m_reader.
    const QXmlStreamReader &m_xml;
    DocumentReport &m_report;
    const XmlDialect &m_dialect;
    TextCollector m_text;
    // Parallel to the dialect's rules: the path at an index belongs to the rule at that index.
    QVector<Path> m_paths;
    // The names of the open elements below the root, and whether each holds no text.
    QStringList m_stack;
    QVector<bool> m_hidden;
    QSet<int> m_reported;
    Units m_units;
    bool m_countsUnits = false;
    bool m_unitsApart = false;
};

// Why a document ended before its end, told after what was read is reported.
void warnOfEarlyEnd(const BoundedXmlReader &reader, qint64 maxBytes, ExtractionResult *result)
{
    const QXmlStreamReader &xml = reader.xml();
    if (xml.tokenType() == QXmlStreamReader::EndDocument) {
        return;
    }
    // Asked before the parse error, since input cut off at the limit can look malformed as well.
    if (reader.bytesRead() >= maxBytes) {
        ExtractorInput::warn(result, "The XML document is too large to be read to its end");
    } else if (xml.hasError()) {
        ExtractorInput::warn(result, "The XML document is not well-formed");
    } else {
        ExtractorInput::warn(result, "The XML document declares entities or nests deeper than any document needs");
    }
}
}

void readXmlDocument(BoundedXmlReader &reader, qint64 maxBytes, ExtractionResult *result)
{
    const QXmlStreamReader &xml = reader.xml();
    QString publicId;
    // The document type comes before the root, so its public identifier is known when the dialect
    // is chosen; it can tell a DocBook file without a namespace.
    while (reader.readNext() && !xml.isStartElement()) {
        if (xml.tokenType() == QXmlStreamReader::DTD) {
            publicId = xml.dtdPublicId().toString();
        }
    }
    if (!xml.isStartElement()) {
        ExtractorInput::warn(result, "Not a readable XML document");
        return;
    }
    const XmlDialect *dialect =
        dialectOf(xml.name().toString(), xml.namespaceUri().toString(), result->inputMimetype(), publicId);
    DocumentReport report(result);
    report.addType(dialect->type);
    Walker(reader, report, *dialect).read();
    // Needed for complete documents too: warnOfEarlyEnd() takes anything but the end-of-document
    // token for an early end.
    while (reader.readNext()) { } // what follows the root may still be a fault
    warnOfEarlyEnd(reader, maxBytes, result);
}
}
