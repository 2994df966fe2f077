// SGML documents (DocBook SGML, LinuxDoc), read by a tolerant tag stripper in
// one pass, without a DTD: end tags may be left out, as LinuxDoc leaves them.
// The first title, the authors, the first date and abstract, keywords and the
// copyright come from their elements; the text is every element's content.

#include "typesetdocument.h"

#include <QHash>

namespace Velmora
{
namespace
{
// The character entities of ISO Latin 1 and the few others documents use; a
// document's own entities are left out.
QString entity(const QString &name)
{
    // Built at the first call and kept for later ones. Names keep their case, which tells "Eacute"
    // from "eacute".
    static const QHash<QString, QString> entities = [] {
        QHash<QString, QString> table = {
            {QStringLiteral("amp"), QStringLiteral("&")},         {QStringLiteral("lt"), QStringLiteral("<")},
            {QStringLiteral("gt"), QStringLiteral(">")},          {QStringLiteral("quot"), QStringLiteral("\"")},
            {QStringLiteral("apos"), QStringLiteral("'")},        {QStringLiteral("nbsp"), QStringLiteral(" ")},
            {QStringLiteral("mdash"), QStringLiteral("\u2014")},  {QStringLiteral("ndash"), QStringLiteral("\u2013")},
            {QStringLiteral("hellip"), QStringLiteral("\u2026")}, {QStringLiteral("lsquo"), QStringLiteral("\u2018")},
            {QStringLiteral("rsquo"), QStringLiteral("\u2019")},  {QStringLiteral("ldquo"), QStringLiteral("\u201c")},
            {QStringLiteral("rdquo"), QStringLiteral("\u201d")},  {QStringLiteral("trade"), QStringLiteral("\u2122")},
            {QStringLiteral("dollar"), QStringLiteral("$")},      {QStringLiteral("num"), QStringLiteral("#")},
            {QStringLiteral("percnt"), QStringLiteral("%")},      {QStringLiteral("tilde"), QStringLiteral("~")},
            {QStringLiteral("lsqb"), QStringLiteral("[")},        {QStringLiteral("rsqb"), QStringLiteral("]")},
            {QStringLiteral("verbar"), QStringLiteral("|")},      {QStringLiteral("bsol"), QStringLiteral("\\")},
            {QStringLiteral("dash"), QStringLiteral("\u2010")},   {QStringLiteral("bull"), QStringLiteral("\u2022")},
        };
        // ISO Latin 1 by name, from U+00A1 on.
        static const char *const latin1[] = {
            "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
            "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",
            "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34",
            "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave",
            "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve",
            "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",
            "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",
            "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
            "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
            "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        // The position in the array is the code: "iexcl" at 0 is U+00A1, "eacute" at 72 is U+00E9
        // and "yuml" at 94 is U+00FF. A name added or removed in the middle would shift all those
        // after it.
        for (uint i = 0; i < sizeof latin1 / sizeof *latin1; ++i) {
            table.insert(QLatin1String(latin1[i]), QString(QChar(0xa1 + i)));
        }
        return table;
    }();
    // An unknown name gives a null string, so the reference vanishes from the text.
    return entities.value(name);
}

// What the text being read is captured for; None means that it goes to the document's text alone.
enum class Field { None, Title, Subtitle, Author, Date, Abstract, Keyword, Copyright };

// Expects the lower-case name that tag() makes. Titles of sections map to Title as well;
// endField() keeps the first.
Field fieldOf(const QString &element)
{
    static const QHash<QString, Field> fields = {
        {QStringLiteral("title"), Field::Title},         {QStringLiteral("subtitle"), Field::Subtitle},
        {QStringLiteral("author"), Field::Author},       {QStringLiteral("corpauthor"), Field::Author},
        {QStringLiteral("date"), Field::Date},           {QStringLiteral("pubdate"), Field::Date},
        {QStringLiteral("abstract"), Field::Abstract},   {QStringLiteral("keyword"), Field::Keyword},
        {QStringLiteral("copyright"), Field::Copyright},
    };
    return fields.value(element, Field::None);
}

// Elements that begin a block of their own: a paragraph ends before them.
bool isBlock(const QString &element)
{
    // A start tag listed here also ends an open field in startTag(), with exceptions for authors
    // and abstracts. Adding a name therefore changes where titles, authors and dates stop, not
    // just the paragraphs.
    static const QStringList blocks = {
        QStringLiteral("p"),
        QStringLiteral("para"),
        QStringLiteral("simpara"),
        QStringLiteral("formalpara"),
        QStringLiteral("sect"),
        QStringLiteral("sect1"),
        QStringLiteral("sect2"),
        QStringLiteral("sect3"),
        QStringLiteral("sect4"),
        QStringLiteral("sect5"),
        QStringLiteral("section"),
        QStringLiteral("chapter"),
        QStringLiteral("chapt"),
        QStringLiteral("appendix"),
        QStringLiteral("preface"),
        QStringLiteral("title"),
        QStringLiteral("subtitle"),
        QStringLiteral("author"),
        QStringLiteral("date"),
        QStringLiteral("pubdate"),
        QStringLiteral("abstract"),
        QStringLiteral("item"),
        QStringLiteral("listitem"),
        QStringLiteral("varlistentry"),
        QStringLiteral("term"),
        QStringLiteral("tag"),
        QStringLiteral("row"),
        QStringLiteral("entry"),
        QStringLiteral("programlisting"),
        QStringLiteral("screen"),
        QStringLiteral("verb"),
        QStringLiteral("tscreen"),
        QStringLiteral("code"),
        QStringLiteral("blockquote"),
        QStringLiteral("note"),
        QStringLiteral("warning"),
        QStringLiteral("tip"),
        QStringLiteral("example"),
        QStringLiteral("figure"),
        QStringLiteral("toc"),
        QStringLiteral("affiliation"),
        QStringLiteral("address"),
        QStringLiteral("legalnotice"),
        QStringLiteral("copyright"),
        QStringLiteral("keywordset"),
        QStringLiteral("revhistory"),
        QStringLiteral("bookinfo"),
        QStringLiteral("articleinfo"),
        QStringLiteral("refentry"),
        QStringLiteral("refnamediv"),
        QStringLiteral("refsect1"),
        QStringLiteral("refsynopsisdiv"),
        QStringLiteral("and"),
        QStringLiteral("authorgroup"),
    };
    return blocks.contains(element);
}

// Inline elements run into the words around them; any other tag is a word break.
bool isInline(const QString &element)
{
    // A name in neither this list nor that of isBlock() puts a blank into the text and into an
    // open field, so an inline element missing here would split words such as "<em>re</em>read".
    static const QStringList inlines = {
        QStringLiteral("em"),
        QStringLiteral("bf"),
        QStringLiteral("it"),
        QStringLiteral("tt"),
        QStringLiteral("sl"),
        QStringLiteral("emphasis"),
        QStringLiteral("literal"),
        QStringLiteral("command"),
        QStringLiteral("filename"),
        QStringLiteral("option"),
        QStringLiteral("replaceable"),
        QStringLiteral("userinput"),
        QStringLiteral("computeroutput"),
        QStringLiteral("systemitem"),
        QStringLiteral("ulink"),
        QStringLiteral("link"),
        QStringLiteral("quote"),
        QStringLiteral("acronym"),
        QStringLiteral("abbrev"),
        QStringLiteral("citetitle"),
        QStringLiteral("application"),
        QStringLiteral("productname"),
        QStringLiteral("trademark"),
        QStringLiteral("envar"),
        QStringLiteral("function"),
        QStringLiteral("parameter"),
        QStringLiteral("varname"),
        QStringLiteral("type"),
        QStringLiteral("constant"),
        QStringLiteral("keycap"),
        QStringLiteral("guimenu"),
        QStringLiteral("guilabel"),
        QStringLiteral("subscript"),
        QStringLiteral("superscript"),
        QStringLiteral("phrase"),
        QStringLiteral("foreignphrase"),
        QStringLiteral("firstterm"),
        QStringLiteral("glossterm"),
        QStringLiteral("sgmltag"),
        QStringLiteral("url"),
        QStringLiteral("htmlurl"),
        QStringLiteral("ref"),
    };
    return inlines.contains(element);
}

// Within an author, the affiliation and addresses are no part of the name.
bool isOutsideName(const QString &element)
{
    // Of these, "affiliation" and "address" are blocks too and would end the author field if
    // startTag() made no exception for them.
    return element == QLatin1String("affiliation") || element == QLatin1String("address")
        || element == QLatin1String("email") || element == QLatin1String("contrib")
        || element == QLatin1String("authorblurb") || element == QLatin1String("orgname");
}

// Used for element names and entity names alike. The null character that at() gives past the end
// is no name character, so scans and lookaheads stop there.
bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char('_')
        || c == QLatin1Char(':');
}

// A single position moves forward through the source; read() picks a handler by the character
// there, and each handler leaves the position behind what it consumed. Text goes to m_text and,
// while a field is open, also to m_captured. One field is open at a time, and no stack of elements
// is kept. One object reads one document.
class SgmlReader
{
public:
    SgmlReader(const QString &source, const TypesetLimits &limits)
        : m_src(source)
        , m_limits(limits)
        , m_text(limits.textSize)
    {
    }

    TypesetDocument read();

private:
    bool atEnd() const
    {
        return m_pos >= m_src.size();
    }
    // Gives a null character past the end, so callers can look ahead without checking the size.
    QChar at(qsizetype pos) const
    {
        return pos < m_src.size() ? m_src[pos] : QChar();
    }
    void put(QStringView text);
    void markup();
    void declaration();
    void tag();
    void startTag(const QString &name, QStringView attributes);
    void endTag(const QString &name);
    void entityReference();
    void skipPast(QStringView end);
    void beginField(Field field, const QString &element);
    void endField();
    QString attribute(QStringView attributes, QStringView name) const;

    // A view of the caller's string, which must outlive the reader, as it does within readSgml().
    QStringView m_src;
    qsizetype m_pos = 0;
    const TypesetLimits m_limits;
    TypesetDocument m_doc;
    TypesetText m_text;
    // Set by a tag, a marked section or a declaration, but not by a comment or a processing
    // instruction. Without it the source is not taken for SGML.
    bool m_sawTag = false;
    // Set by the first start tag that has a name, the one tag whose "lang" is taken as the
    // document's language.
    bool m_sawRoot = false;
    bool m_noMoreQuotes = false; ///< an attribute value was never closed: the rest has no closing quote
    Field m_field = Field::None;
    // The element whose end tag closes the field, in lower case; "author" for one begun by
    // "<and>".
    QString m_fieldElement;
    QString m_captured;
    int m_outsideName = 0; ///< affiliations and addresses open within an author
};

// Every branch moves on by at least one character, which is what ends the loop, even on broken
// markup.
TypesetDocument SgmlReader::read()
{
    while (!atEnd()) {
        const QChar c = m_src[m_pos];
        if (c == QLatin1Char('<')) {
            markup();
        } else if (c == QLatin1Char('&')) {
            entityReference();
        } else if (c == QLatin1Char(']') && QStringView(m_src).mid(m_pos, 3) == QLatin1String("]]>")) {
            // The end of a marked section whose content was read as text.
            m_pos += 3;
        } else {
            // A run of plain text up to the next markup.
            qsizetype end = m_pos + 1;
            // The run also stops at "]" so that "]]>" can be recognised. A lone bracket is no
            // loss: "a]b" is put as "a" and then "]b", as the next run begins past its first
            // character.
            while (end < m_src.size() && m_src[end] != QLatin1Char('<') && m_src[end] != QLatin1Char('&')
                   && m_src[end] != QLatin1Char(']')) {
                ++end;
            }
            put(QStringView(m_src).mid(m_pos, end - m_pos));
            m_pos = end;
        }
    }
    // A field still open at the end of the source is stored too, since its end tag may have been
    // left out.
    endField();
    if (!m_sawTag) {
        m_doc.status = TypesetDocument::NotThisFormat;
        return m_doc;
    }
    m_text.endParagraph();
    m_doc.paragraphs = m_text.paragraphs();
    m_doc.words = m_text.words();
    return m_doc;
}

void SgmlReader::put(QStringView text)
{
    m_text.append(text);
    // Text within an affiliation or address still goes to the document's text, but not into the
    // author's name. The size is checked before appending, so the capture may pass the limit by
    // one piece.
    if (m_field != Field::None && m_outsideName == 0 && m_captured.size() < m_limits.valueSize) {
        m_captured.append(text);
    }
}

void SgmlReader::skipPast(QStringView end)
{
    // The search begins at the current position, and a missing end consumes the rest of the
    // source.
    const qsizetype found = m_src.indexOf(end, m_pos);
    m_pos = found < 0 ? m_src.size() : found + end.size();
}

// "<" opens a tag, a comment, a declaration or a processing instruction; before
// anything else it is a character of the text.
void SgmlReader::markup()
{
    const QChar next = at(m_pos + 1);
    if (next == QLatin1Char('!')) {
        declaration();
    } else if (next == QLatin1Char('?')) {
        // In SGML a processing instruction ends at the first ">", without a second question mark.
        skipPast(u">");
    } else if (next == QLatin1Char('/') || isNameChar(next) || next == QLatin1Char('>')) {
        // "</" and "<>" come here too; the latter is a start tag with an empty name.
        tag();
    } else {
        // In "a < b" the blank after the sign shows that it is no markup, so the sign is kept as
        // text.
        put(u"<");
        ++m_pos;
    }
}

void SgmlReader::declaration()
{
    const QStringView rest = QStringView(m_src).mid(m_pos);
    if (rest.startsWith(QLatin1String("<!--"))) {
        // Moves past the opening first, or the dashes of "<!-->" would count as part of the end as
        // well. Comments return before m_sawTag is set.
        m_pos += 4;
        skipPast(u"-->");
        return;
    }
    if (rest.startsWith(QLatin1String("<!["))) {
        // A marked section: "<![ IGNORE [" is skipped, CDATA and INCLUDE are read.
        const qsizetype open = rest.indexOf(QLatin1Char('['), 3);
        const QStringView keyword = open < 0 ? QStringView() : rest.mid(3, open - 3).trimmed();
        // For "<![CDATA[" the second bracket is at 8: the keyword is the 5 characters from 3 on,
        // and reading resumes at 9. Without a second bracket the rest of the source is dropped.
        m_pos += open < 0 ? rest.size() : open + 1;
        if (keyword.compare(QLatin1String("IGNORE"), Qt::CaseInsensitive) == 0) {
            skipPast(u"]]>");
        }
        m_sawTag = true;
        return;
    }
    // <!DOCTYPE linuxdoc system> and <!DOCTYPE book PUBLIC "..." [ internal subset ]>
    m_sawTag = true;
    qsizetype pos = m_pos + 2;
    while (pos < m_src.size() && m_src[pos] != QLatin1Char('>') && m_src[pos] != QLatin1Char('[')) {
        ++pos;
    }
    m_pos = pos;
    // An internal subset holds declarations with a ">" of their own, so its closing bracket is
    // looked for before the end of the declaration.
    if (at(pos) == QLatin1Char('[')) {
        skipPast(u"]");
    }
    skipPast(u">");
}

void SgmlReader::tag()
{
    qsizetype pos = m_pos + 1;
    const bool end = at(pos) == QLatin1Char('/');
    if (end) {
        ++pos;
    }
    const qsizetype nameStart = pos;
    while (pos < m_src.size() && isNameChar(m_src[pos])) {
        ++pos;
    }
    // Names are lowered once here, because SGML documents write them in either case and the
    // element tables are in lower case.
    const QString name = QStringView(m_src).mid(nameStart, pos - nameStart).toString().toLower();
    // Attributes up to ">", a quoted value holding ">" kept whole.
    const qsizetype attributesStart = pos;
    while (pos < m_src.size() && m_src[pos] != QLatin1Char('>') && m_src[pos] != QLatin1Char('<')) {
        const QChar c = m_src[pos];
        // Jumps to the closing quote, so that a ">" or "<" within the value does not end the tag.
        // A quote without a partner is passed like any other character, and the flag spares later
        // quotes another search through the rest of the source.
        if ((c == QLatin1Char('"') || c == QLatin1Char('\'')) && !m_noMoreQuotes) {
            const qsizetype close = m_src.indexOf(c, pos + 1);
            if (close < 0) {
                m_noMoreQuotes = true;
            } else {
                pos = close;
            }
        }
        ++pos;
    }
    const QStringView attributes = QStringView(m_src).mid(attributesStart, pos - attributesStart);
    // An unclosed tag ends before the next one, as SGML's short tags do.
    m_pos = at(pos) == QLatin1Char('>') ? pos + 1 : pos;
    m_sawTag = true;
    if (end) {
        endTag(name);
    } else {
        startTag(name, attributes);
    }
}

void SgmlReader::startTag(const QString &name, QStringView attributes)
{
    // An empty start tag "<>" does not count as the root.
    if (!m_sawRoot && !name.isEmpty()) {
        m_sawRoot = true;
        m_doc.language = attribute(attributes, u"lang");
    }
    const Field field = fieldOf(name);
    // LinuxDoc leaves end tags out: a field ends where the next block begins,
    // but an author's name parts and an abstract's paragraphs belong to them.
    if (m_field != Field::None && isBlock(name)
        && !(m_field == Field::Abstract && name != QLatin1String("abstract")
             && !name.startsWith(QLatin1String("sect")))) {
        if (!(m_field == Field::Author && isOutsideName(name))) {
            endField();
        }
    }
    // Counted, not flagged, as an address may stand within an affiliation. Done after the check
    // above, which may have closed the author.
    if (m_field == Field::Author && isOutsideName(name)) {
        ++m_outsideName;
    }
    // An author open before "<and>" was ended by the block check above, so the next one can begin
    // here.
    if (name == QLatin1String("and") && m_field == Field::None) {
        // LinuxDoc's "<author>Jane Roe <and> John Doe" names two.
        beginField(Field::Author, QStringLiteral("author"));
        return;
    }
    if (isBlock(name)) {
        m_text.endParagraph();
    } else if (!isInline(name)) {
        // Separates parts such as "<firstname>Jane</firstname><surname>Roe</surname>", which would
        // otherwise run together in the text and in the name.
        m_text.space();
        if (m_field != Field::None) {
            m_captured.append(QLatin1Char(' '));
        }
    }
    // Fields do not nest: a title within an abstract belongs to the abstract's text and is not
    // taken as the document's title.
    if (field != Field::None && m_field == Field::None) {
        beginField(field, name);
    }
}

void SgmlReader::endTag(const QString &name)
{
    // The check for a positive count keeps a stray end tag from making it negative, which would
    // stop the capture for the rest of the author.
    if (m_field == Field::Author && isOutsideName(name) && m_outsideName > 0) {
        --m_outsideName;
    }
    // "</>" ends the element open last; the field's own end tag ends it.
    if (m_field != Field::None && (name.isEmpty() || name == m_fieldElement)) {
        endField();
    }
    if (isBlock(name) || name.isEmpty()) {
        m_text.endParagraph();
    } else if (!isInline(name)) {
        m_text.space();
        if (m_field != Field::None) {
            m_captured.append(QLatin1Char(' '));
        }
    }
}

void SgmlReader::beginField(Field field, const QString &element)
{
    m_field = field;
    m_fieldElement = element;
    m_captured.clear();
    // An affiliation whose end tag was left out is still counted here; without the reset the next
    // author would capture nothing.
    m_outsideName = 0;
}

// Stores the captured text and closes the field. May be called with none open: the capture is
// empty then and nothing is stored.
void SgmlReader::endField()
{
    QString value = simplifiedValue(m_captured, m_limits.valueSize);
    // "Jane Roe, <tt>jane@example.org</tt>": the comma before the address goes too.
    while (value.endsWith(QLatin1Char(',')) || value.endsWith(QLatin1Char(';'))) {
        value.chop(1);
        value = value.trimmed();
    }
    const Field field = m_field;
    // The field is closed before the value is looked at, so an empty element is closed as well and
    // leaves its place to a later one.
    m_field = Field::None;
    m_captured.clear();
    if (value.isEmpty()) {
        return;
    }
    switch (field) {
    case Field::Title:
        // Sections have titles too; the first in the source is taken as the document's.
        if (m_doc.title.isEmpty()) {
            m_doc.title = value;
        }
        break;
    case Field::Subtitle:
        if (m_doc.subject.isEmpty()) {
            m_doc.subject = value;
        }
        break;
    case Field::Author:
        m_doc.authors.append(value);
        break;
    case Field::Date:
        if (m_doc.date.isEmpty()) {
            m_doc.date = value;
        }
        break;
    case Field::Abstract:
        if (m_doc.description.isEmpty()) {
            m_doc.description = value;
        }
        break;
    case Field::Keyword:
        m_doc.keywords.append(value);
        break;
    case Field::Copyright:
        if (m_doc.copyright.isEmpty()) {
            // The sign is added here: "2001 Jane Roe" is stored with it in front.
            m_doc.copyright = QStringLiteral("\u00a9 ") + value;
        }
        break;
    case Field::None:
        break;
    }
}

void SgmlReader::entityReference()
{
    // "&name;" or "&name" ended by any other character; "&#233;" and "&#xE9;".
    qsizetype pos = m_pos + 1;
    const bool numeric = at(pos) == QLatin1Char('#');
    if (numeric) {
        ++pos;
    }
    const qsizetype start = pos;
    // At most 32 characters are taken as the name; what follows them is read as text.
    while (pos < m_src.size() && pos - start < 32 && isNameChar(m_src[pos])) {
        ++pos;
    }
    const QStringView name = QStringView(m_src).mid(start, pos - start);
    // A bare "&", as in "R & D", is text. After "&#" without digits the "#" is likewise read as
    // text by the next round of read().
    if (name.isEmpty()) {
        put(u"&");
        ++m_pos;
        return;
    }
    // The semicolon belongs to the reference; any other character that ended the name is left to
    // be read.
    m_pos = at(pos) == QLatin1Char(';') ? pos + 1 : pos;
    if (!numeric) {
        put(entity(name.toString()));
        return;
    }
    bool ok = false;
    // "xE9" drops its first letter and is read in base 16, giving 233; "233" is read in base 10
    // and gives the same character.
    const bool hex = name.startsWith(QLatin1Char('x')) || name.startsWith(QLatin1Char('X'));
    const uint code = (hex ? name.mid(1) : name).toUInt(&ok, hex ? 16 : 10);
    // Zero, surrogates (U+D800 to U+DFFF) and codes beyond U+10FFFF are no characters and add
    // nothing; nor does a number that is malformed or too large for an unsigned int, for which ok
    // is false.
    if (ok && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code < 0xe000)) {
        const char32_t point = code;
        // Converted from UTF-32 because a code above U+FFFF takes two QChars, which a single QChar
        // could not hold.
        put(QString::fromUcs4(&point, 1));
    }
}

QString SgmlReader::attribute(QStringView attributes, QStringView name) const
{
    // lang="de" or lang=de, in any case.
    const QString lower = attributes.toString().toLower();
    const qsizetype found = lower.indexOf(name.toString() + QLatin1Char('='));
    // The name must stand alone: in "xml:lang=" the colon before it is a name character, so the
    // match is refused. The first occurrence alone is examined.
    if (found < 0 || (found > 0 && isNameChar(lower.at(int(found) - 1)))) {
        return QString();
    }
    // The search ran on a lower-case copy, but the value is cut from the original and keeps its
    // case: LANG="De" gives "De".
    QStringView value = attributes.mid(found + name.size() + 1);
    if (value.startsWith(QLatin1Char('"')) || value.startsWith(QLatin1Char('\''))) {
        const qsizetype close = value.indexOf(value[0], 1);
        // The value ends at the same kind of quote that opened it; without a closing one it runs
        // to the end of the attributes.
        value = value.mid(1, close < 0 ? -1 : close - 1);
    } else {
        qsizetype end = 0;
        while (end < value.size() && !value[end].isSpace()) {
            ++end;
        }
        value = value.left(end);
    }
    // Caps the value at 64 characters, however long the attribute is.
    return value.left(64).toString();
}
}

TypesetDocument readSgml(const QString &source, const TypesetLimits &limits)
{
    return SgmlReader(source, limits).read();
}
}
