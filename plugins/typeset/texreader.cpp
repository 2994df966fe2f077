// TeX and LaTeX sources, read in one pass over the characters: the title block,
// hyperref's document information and the babel or polyglossia language from the
// preamble, the body's text without commands, comments and formulas (a formula's
// source is no words). Macros the document defines are never expanded: their
// definitions are skipped.

#include "typesetdocument.h"

#include <QHash>
#include <QRegularExpression>

namespace Velmora
{
namespace
{
// Commands that stand for text.
QString symbol(const QString &name)
{
    // Entries whose text is a single blank are sent to putSpace() by namedCommand(). As in TeX the
    // lookup is case-sensitive: \o and \O are different letters.
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("ss"), QStringLiteral("\u00df")},
        {QStringLiteral("ae"), QStringLiteral("\u00e6")},
        {QStringLiteral("AE"), QStringLiteral("\u00c6")},
        {QStringLiteral("oe"), QStringLiteral("\u0153")},
        {QStringLiteral("OE"), QStringLiteral("\u0152")},
        {QStringLiteral("o"), QStringLiteral("\u00f8")},
        {QStringLiteral("O"), QStringLiteral("\u00d8")},
        {QStringLiteral("aa"), QStringLiteral("\u00e5")},
        {QStringLiteral("AA"), QStringLiteral("\u00c5")},
        {QStringLiteral("l"), QStringLiteral("\u0142")},
        {QStringLiteral("L"), QStringLiteral("\u0141")},
        {QStringLiteral("i"), QStringLiteral("\u0131")},
        {QStringLiteral("ldots"), QStringLiteral("\u2026")},
        {QStringLiteral("dots"), QStringLiteral("\u2026")},
        {QStringLiteral("textellipsis"), QStringLiteral("\u2026")},
        {QStringLiteral("LaTeX"), QStringLiteral("LaTeX")},
        {QStringLiteral("LaTeXe"), QStringLiteral("LaTeX2e")},
        {QStringLiteral("TeX"), QStringLiteral("TeX")},
        {QStringLiteral("copyright"), QStringLiteral("\u00a9")},
        {QStringLiteral("textcopyright"), QStringLiteral("\u00a9")},
        {QStringLiteral("textregistered"), QStringLiteral("\u00ae")},
        {QStringLiteral("texttrademark"), QStringLiteral("\u2122")},
        {QStringLiteral("textendash"), QStringLiteral("\u2013")},
        {QStringLiteral("textemdash"), QStringLiteral("\u2014")},
        {QStringLiteral("textquoteleft"), QStringLiteral("\u2018")},
        {QStringLiteral("textquoteright"), QStringLiteral("\u2019")},
        {QStringLiteral("textquotedblleft"), QStringLiteral("\u201c")},
        {QStringLiteral("textquotedblright"), QStringLiteral("\u201d")},
        {QStringLiteral("guillemotleft"), QStringLiteral("\u00ab")},
        {QStringLiteral("guillemotright"), QStringLiteral("\u00bb")},
        {QStringLiteral("S"), QStringLiteral("\u00a7")},
        {QStringLiteral("P"), QStringLiteral("\u00b6")},
        {QStringLiteral("pounds"), QStringLiteral("\u00a3")},
        {QStringLiteral("euro"), QStringLiteral("\u20ac")},
        {QStringLiteral("texteuro"), QStringLiteral("\u20ac")},
        {QStringLiteral("textbackslash"), QStringLiteral("\\")},
        {QStringLiteral("textasciitilde"), QStringLiteral("~")},
        {QStringLiteral("textbullet"), QStringLiteral("\u2022")},
        {QStringLiteral("textdegree"), QStringLiteral("\u00b0")},
        {QStringLiteral("quad"), QStringLiteral(" ")},
        {QStringLiteral("qquad"), QStringLiteral(" ")},
        {QStringLiteral("newline"), QStringLiteral(" ")},
        {QStringLiteral("linebreak"), QStringLiteral(" ")},
        {QStringLiteral("space"), QStringLiteral(" ")},
    };
    return symbols.value(name);
}

// The combining marks of TeX's accent commands.
char16_t accentMark(const QString &name)
{
    // Punctuation names are looked up by controlSymbol(), letter names such as \c or \v by
    // namedCommand(). None of the letter names is also in symbol(), which namedCommand() asks
    // first.
    static const QHash<QString, char16_t> marks = {
        {QStringLiteral("\""), 0x308}, {QStringLiteral("'"), 0x301}, {QStringLiteral("`"), 0x300},
        {QStringLiteral("^"), 0x302},  {QStringLiteral("~"), 0x303}, {QStringLiteral("="), 0x304},
        {QStringLiteral("."), 0x307},  {QStringLiteral("c"), 0x327}, {QStringLiteral("u"), 0x306},
        {QStringLiteral("v"), 0x30c},  {QStringLiteral("H"), 0x30b}, {QStringLiteral("k"), 0x328},
        {QStringLiteral("r"), 0x30a},  {QStringLiteral("d"), 0x323}, {QStringLiteral("b"), 0x331},
    };
    return marks.value(name, 0);
}

// Arguments that are no text: labels, references, lengths, files, colours. The
// count of mandatory arguments each command takes.
int skippedArguments(const QString &name)
{
    // Arguments beyond the count stay text, because run() drops just the braces around them.
    // \textcolor{red}{word} skips "red" and leaves "word"; \multicolumn{2}{c}{Total} leaves
    // "Total". Names stand here without a star, as command() has removed it.
    static const QHash<QString, int> commands = {
        {QStringLiteral("label"), 1},
        {QStringLiteral("ref"), 1},
        {QStringLiteral("eqref"), 1},
        {QStringLiteral("pageref"), 1},
        {QStringLiteral("autoref"), 1},
        {QStringLiteral("cref"), 1},
        {QStringLiteral("Cref"), 1},
        {QStringLiteral("cite"), 1},
        {QStringLiteral("citep"), 1},
        {QStringLiteral("citet"), 1},
        {QStringLiteral("citeauthor"), 1},
        {QStringLiteral("citeyear"), 1},
        {QStringLiteral("nocite"), 1},
        {QStringLiteral("parencite"), 1},
        {QStringLiteral("textcite"), 1},
        {QStringLiteral("autocite"), 1},
        {QStringLiteral("includegraphics"), 1},
        {QStringLiteral("includepdf"), 1},
        {QStringLiteral("input"), 1},
        {QStringLiteral("include"), 1},
        {QStringLiteral("includeonly"), 1},
        {QStringLiteral("bibliography"), 1},
        {QStringLiteral("bibliographystyle"), 1},
        {QStringLiteral("addbibresource"), 1},
        {QStringLiteral("vspace"), 1},
        {QStringLiteral("hspace"), 1},
        {QStringLiteral("setlength"), 2},
        {QStringLiteral("addtolength"), 2},
        {QStringLiteral("setcounter"), 2},
        {QStringLiteral("addtocounter"), 2},
        {QStringLiteral("stepcounter"), 1},
        {QStringLiteral("newcounter"), 1},
        {QStringLiteral("newlength"), 1},
        {QStringLiteral("settowidth"), 2},
        {QStringLiteral("pagestyle"), 1},
        {QStringLiteral("thispagestyle"), 1},
        {QStringLiteral("pagenumbering"), 1},
        {QStringLiteral("graphicspath"), 1},
        {QStringLiteral("color"), 1},
        {QStringLiteral("textcolor"), 1},
        {QStringLiteral("colorbox"), 1},
        {QStringLiteral("pagecolor"), 1},
        {QStringLiteral("definecolor"), 3},
        {QStringLiteral("geometry"), 1},
        {QStringLiteral("lstset"), 1},
        {QStringLiteral("hyphenation"), 1},
        {QStringLiteral("usetikzlibrary"), 1},
        {QStringLiteral("bibitem"), 1},
        {QStringLiteral("index"), 1},
        {QStringLiteral("fontsize"), 2},
        {QStringLiteral("linespread"), 1},
        {QStringLiteral("rule"), 2},
        {QStringLiteral("raisebox"), 1},
        {QStringLiteral("parbox"), 1},
        {QStringLiteral("multicolumn"), 2},
        {QStringLiteral("multirow"), 2},
        {QStringLiteral("href"), 1},
        {QStringLiteral("captionsetup"), 1},
        {QStringLiteral("setmainfont"), 1},
        {QStringLiteral("setsansfont"), 1},
        {QStringLiteral("setmonofont"), 1},
        {QStringLiteral("newfontfamily"), 2},
        {QStringLiteral("theoremstyle"), 1},
        {QStringLiteral("newtheorem"), 2},
        {QStringLiteral("numberwithin"), 2},
        {QStringLiteral("DeclareMathOperator"), 2},
        {QStringLiteral("thanks"), 1},
        {QStringLiteral("selectlanguage"), 1},
        {QStringLiteral("setotherlanguage"), 1},
        {QStringLiteral("setotherlanguages"), 1},
        {QStringLiteral("newcommand"), 2},
        {QStringLiteral("renewcommand"), 2},
        {QStringLiteral("providecommand"), 2},
        {QStringLiteral("newenvironment"), 3},
        {QStringLiteral("renewenvironment"), 3},
        {QStringLiteral("documentclass"), 1},
    };
    // -1 marks an unknown command, whose arguments are then read as text: \emph{word} gives
    // "word".
    return commands.value(name, -1);
}

// Environments whose content is no text, found again by their \end.
bool isSkippedEnvironment(const QString &name)
{
    // Starred forms are listed separately: an environment's name comes from its braces, where
    // command() removes no star.
    static const QStringList environments = {
        QStringLiteral("equation"),  QStringLiteral("equation*"),   QStringLiteral("align"),
        QStringLiteral("align*"),    QStringLiteral("gather"),      QStringLiteral("gather*"),
        QStringLiteral("multline"),  QStringLiteral("multline*"),   QStringLiteral("eqnarray"),
        QStringLiteral("eqnarray*"), QStringLiteral("displaymath"), QStringLiteral("math"),
        QStringLiteral("flalign"),   QStringLiteral("flalign*"),    QStringLiteral("alignat"),
        QStringLiteral("alignat*"),  QStringLiteral("comment"),     QStringLiteral("tikzpicture"),
        QStringLiteral("picture"),   QStringLiteral("pspicture"),
    };
    return environments.contains(name);
}

// Environments whose content is text taken as it stands.
bool isVerbatimEnvironment(const QString &name)
{
    return name == QLatin1String("verbatim") || name == QLatin1String("verbatim*") || name == QLatin1String("Verbatim")
        || name == QLatin1String("lstlisting") || name == QLatin1String("minted");
}

// Arguments an environment takes after its name that are no text ("{lll}" of a tabular).
int environmentArguments(const QString &name)
{
    // Optional arguments are not counted; beginEnvironment() skips them before and after these. A
    // name not listed takes none.
    static const QHash<QString, int> environments = {
        {QStringLiteral("tabular"), 1},    {QStringLiteral("tabular*"), 2},        {QStringLiteral("tabularx"), 2},
        {QStringLiteral("array"), 1},      {QStringLiteral("minipage"), 1},        {QStringLiteral("multicols"), 1},
        {QStringLiteral("wrapfigure"), 2}, {QStringLiteral("thebibliography"), 1}, {QStringLiteral("list"), 2},
        {QStringLiteral("minted"), 1},     {QStringLiteral("longtable"), 1},
    };
    return environments.value(name, 0);
}

// Splits a list of people or keywords at commas, semicolons and the word "and". "Ann Lee and Bob
// Ray; Cy Orr" gives three items. The word boundaries keep a name like "Anderson" whole.
QStringList splitList(const QString &text)
{
    static const QRegularExpression separators(QStringLiteral("\\s*(?:[,;]|\\band\\b)\\s*"));
    QStringList items = text.split(separators);
    for (QString &item : items) {
        item = item.simplified();
    }
    // A null QString compares equal to an empty one, so this drops the gaps left by "a,,b" or a
    // trailing comma.
    items.removeAll(QString());
    return items;
}

// Works in two roles. With a document it reads a whole source, collects metadata and holds back
// text until the body begins. Without one, created by toText(), it turns a single argument into
// plain text and treats metadata commands like unknown ones. In both, put(), putSpace() and
// paragraph() are the ways text gets out.
class TexReader
{
public:
    // Nothing is copied: the source, the limits and the text must outlive the reader. The text
    // pointer must not be null, since it is dereferenced here; the document may be.
    TexReader(QStringView source, const TypesetLimits &limits, TypesetText *text, TypesetDocument *document, int depth)
        : m_src(source)
        , m_limits(limits)
        , m_text(*text)
        , m_doc(document)
        , m_depth(depth)
    {
    }

    // To be called once per reader, as neither the position nor the collected options are reset.
    void run();

private:
    bool atEnd() const
    {
        return m_pos >= m_src.size();
    }
    // Gives a null character past the end, so looking ahead needs no bounds check.
    QChar at(qsizetype pos) const
    {
        return pos < m_src.size() ? m_src[pos] : QChar();
    }
    void put(QStringView text);
    void putSpace();
    void paragraph();
    void newline();
    void comment();
    void command();
    void controlSymbol(QChar c);
    void namedCommand(const QString &name);
    bool metadataCommand(const QString &name);
    void accent(char16_t mark);
    void beginEnvironment();
    void endEnvironment();
    void math();
    void skipTo(QStringView end);
    void skipSpaces();
    QStringView readArgument();
    QStringView readOptional();
    void skipOptionals();
    QString toText(QStringView raw) const;
    void usePackage(const QString &options, const QString &packages);
    void readKeyValues(const QString &raw);

    QStringView m_src;
    qsizetype m_pos = 0;
    const TypesetLimits &m_limits;
    TypesetText &m_text;
    TypesetDocument *m_doc; ///< null in a command's argument read on its own
    int m_depth;
    bool m_output = true; ///< false in the preamble
    bool m_ended = false;
    bool m_inAbstract = false;
    // The abstract's text a second time: it also goes into the body like other text, and
    // endEnvironment() makes the description from this copy.
    QString m_abstract;
    QStringList m_classOptions;
    QStringList m_babelOptions;
    // Kept apart from the options because babel may be loaded without any; the class options then
    // name the language.
    bool m_babel = false;
    // hyperref's title and author wait here until the whole source is read, since \title may
    // follow \hypersetup.
    QString m_pdfTitle;
    QString m_pdfAuthor;
};

void TexReader::run()
{
    // A nested reader keeps the default of true, because an argument is text even when its command
    // stands in the preamble.
    if (m_doc) {
        // A file without \begin{document} is a part of one (a chapter, a package): all of it is body.
        m_output = m_src.indexOf(QLatin1String("\\begin{document}")) < 0;
    }
    while (!atEnd() && !m_ended) {
        const QChar c = m_src[m_pos];
        switch (c.unicode()) {
        case u'%':
            comment();
            break;
        case u'\\':
            command();
            break;
        case u'$':
            math();
            break;
        case u'{':
        case u'}':
        case u'#':
        case u'^':
        case u'_':
            // Grouping braces and stray special characters vanish, but what a group holds is read
            // on as text.
            ++m_pos;
            break;
        case u'~':
        case u'&':
            // A tie and a table's column separator both part words, so they become a blank.
            putSpace();
            ++m_pos;
            break;
        case u'\n':
            newline();
            break;
        case u'-':
            // The longest run is tested first. Otherwise "---" would come out as an en dash
            // followed by a hyphen.
            if (at(m_pos + 1) == QLatin1Char('-') && at(m_pos + 2) == QLatin1Char('-')) {
                put(u"\u2014");
                m_pos += 3;
            } else if (at(m_pos + 1) == QLatin1Char('-')) {
                put(u"\u2013");
                m_pos += 2;
            } else {
                put(u"-");
                ++m_pos;
            }
            break;
        case u'`':
        case u'\'': {
            // Two backticks or two apostrophes make one double quotation mark. A single apostrophe
            // stays as it is, as in "don't".
            const bool twice = at(m_pos + 1) == c;
            const bool left = c == QLatin1Char('`');
            put(twice ? (left ? u"\u201c" : u"\u201d") : (left ? u"\u2018" : u"'"));
            m_pos += twice ? 2 : 1;
            break;
        }
        default:
            put(m_src.mid(m_pos, 1));
            ++m_pos;
            break;
        }
    }
    // What follows settles metadata, and a nested reader has no document to settle.
    if (!m_doc) {
        return;
    }
    // The title block wins over hyperref's copy of it.
    if (m_doc->title.isEmpty()) {
        m_doc->title = m_pdfTitle;
    }
    if (m_doc->authors.isEmpty()) {
        m_doc->authors = splitList(m_pdfAuthor);
    }
    // Reached when neither babel's main= option, polyglossia's main language nor pdflang has set a
    // language.
    if (m_doc->language.isEmpty() && (m_babel || !m_babelOptions.isEmpty())) {
        // babel's main language is its last option, or the class's when it has none.
        const QStringList &options = m_babelOptions.isEmpty() ? m_classOptions : m_babelOptions;
        for (auto it = options.crbegin(); it != options.crend() && m_doc->language.isEmpty(); ++it) {
            m_doc->language = languageFromBabelName(*it);
        }
    }
}

// Text before \begin{document} ends here. Titles and authors from the preamble are not lost by
// this, because toText() reads them into a text of its own.
void TexReader::put(QStringView text)
{
    if (!m_output) {
        return;
    }
    m_text.append(text);
    // Stops the copy once it has reached the size of a value; endEnvironment() passes the same
    // limit when it makes the description.
    if (m_inAbstract && m_abstract.size() < m_limits.valueSize) {
        m_abstract.append(text);
    }
}

void TexReader::putSpace()
{
    if (!m_output) {
        return;
    }
    m_text.space();
    if (m_inAbstract) {
        m_abstract.append(QLatin1Char(' '));
    }
}

void TexReader::paragraph()
{
    if (m_output) {
        m_text.endParagraph();
        // The blank is for the copy of the abstract, which has no paragraphs: without it the last
        // word of one would stick to the first of the next.
        putSpace();
    }
}

// One line end is a blank; an empty line ends the paragraph.
void TexReader::newline()
{
    ++m_pos;
    qsizetype next = m_pos;
    // Looks past blanks to tell an empty line from an indented one. In "a\n \t\nb" the second line
    // counts as empty and ends the paragraph; in "a\n  b" the line end gives one blank and the
    // indentation is passed over.
    while (
        next < m_src.size()
        && (m_src[next] == QLatin1Char(' ') || m_src[next] == QLatin1Char('\t') || m_src[next] == QLatin1Char('\r'))) {
        ++next;
    }
    if (at(next) == QLatin1Char('\n')) {
        paragraph();
        m_pos = next + 1;
    } else {
        putSpace();
        m_pos = next;
    }
}

// A comment runs to the end of its line, and takes the line end and the next line's indentation with it.
void TexReader::comment()
{
    const qsizetype end = m_src.indexOf(QLatin1Char('\n'), m_pos);
    const QStringView text = m_src.mid(m_pos + 1, (end < 0 ? m_src.size() : end) - m_pos - 1);
    // Programs that write TeX name themselves near the top, so comments further down are not
    // examined. The first result is kept.
    if (m_doc && m_doc->generator.isEmpty() && m_pos < 4096) {
        m_doc->generator = generatorFromComment(text);
    }
    // No blank is written, so "foo%\n  bar" gives "foobar", as in TeX. An escaped percent sign
    // does not come this way, because command() consumes it together with its backslash.
    m_pos = end < 0 ? m_src.size() : end + 1;
    skipSpaces();
}

// Stops at a line end on purpose: newline() has to see it to recognise an empty line after a
// command.
void TexReader::skipSpaces()
{
    while (!atEnd() && (m_src[m_pos] == QLatin1Char(' ') || m_src[m_pos] == QLatin1Char('\t'))) {
        ++m_pos;
    }
}

// Skips to the end of the first @p end from here, or of the source.
void TexReader::skipTo(QStringView end)
{
    // The search begins at the current position. When the end mark is missing, the rest of the
    // source is skipped.
    const qsizetype found = m_src.indexOf(end, m_pos);
    m_pos = found < 0 ? m_src.size() : found + end.size();
}

// Formulas are left out: $...$, $$...$$ (\(...\) and \[...\] in controlSymbol()).
void TexReader::math()
{
    const bool display = at(m_pos + 1) == QLatin1Char('$');
    m_pos += display ? 2 : 1;
    while (!atEnd()) {
        const QChar c = m_src[m_pos];
        if (c == QLatin1Char('\\')) {
            // The escaped character is passed over too, so that \$ inside a formula does not close
            // it. This step can go one beyond the end, which the qMin() below puts right.
            m_pos += 2;
        } else if (c == QLatin1Char('$')) {
            // A displayed formula normally closes with two dollar signs; a single one closes it as
            // well, so that a missing sign does not swallow the following text.
            m_pos += display && at(m_pos + 1) == QLatin1Char('$') ? 2 : 1;
            break;
        } else {
            ++m_pos;
        }
    }
    m_pos = qMin(m_pos, m_src.size());
    // The formula leaves a blank, so the words around it do not join.
    putSpace();
}

// A braced group's content, a control sequence or one character: what a command takes as its argument.
QStringView TexReader::readArgument()
{
    // Line ends are skipped here too, as an argument may begin on the next line.
    while (!atEnd() && m_src[m_pos].isSpace()) {
        ++m_pos;
    }
    if (atEnd()) {
        return QStringView();
    }
    const qsizetype start = m_pos;
    // A control sequence is returned with its backslash, which accent() uses to recognise it. In
    // \'\i the argument is "\i". A backslash before a non-letter takes that one character.
    if (m_src[m_pos] == QLatin1Char('\\')) {
        ++m_pos;
        while (!atEnd() && m_src[m_pos].isLetter()) {
            ++m_pos;
        }
        if (m_pos == start + 1 && !atEnd()) {
            ++m_pos;
        }
        return m_src.mid(start, m_pos - start);
    }
    // Without a brace the argument is one character: \'e takes the "e".
    if (m_src[m_pos] != QLatin1Char('{')) {
        ++m_pos;
        return m_src.mid(start, 1);
    }
    // The first pass counts the opening brace itself, so the depth returns to 0 at its partner.
    // For "{a{b}c}x" the result is "a{b}c" and the position ends on the "x".
    int depth = 0;
    while (!atEnd()) {
        const QChar c = m_src[m_pos];
        if (c == QLatin1Char('\\')) {
            // Skips the escaped character, so \{ and \} do not count as braces.
            m_pos += 2;
            continue;
        }
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}') && --depth == 0) {
            ++m_pos;
            return m_src.mid(start + 1, m_pos - start - 2);
        }
        ++m_pos;
    }
    // Never closed: the rest of the source was the argument.
    m_pos = m_src.size();
    return m_src.mid(start + 1);
}

// "[...]" right after a command, braces inside kept together; one never closed
// within 4096 characters takes that much with it, so that nothing is read twice.
QStringView TexReader::readOptional()
{
    // A local position, so that when no bracket follows the blanks remain unread and the caller's
    // text is unchanged.
    qsizetype pos = m_pos;
    while (pos < m_src.size() && (m_src[pos] == QLatin1Char(' ') || m_src[pos] == QLatin1Char('\t'))) {
        ++pos;
    }
    if (at(pos) != QLatin1Char('[')) {
        return QStringView();
    }
    const qsizetype start = pos + 1;
    const qsizetype bound = qMin(m_src.size(), start + 4096);
    int depth = 0;
    for (pos = start; pos < bound; ++pos) {
        const QChar c = m_src[pos];
        if (c == QLatin1Char('\\')) {
            // Together with the loop's own step this passes the escaped character.
            ++pos;
        } else if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            --depth;
        } else if (c == QLatin1Char(']') && depth <= 0) {
            m_pos = pos + 1;
            // An empty "[]" gives an empty view that is not null. skipOptionals() depends on the
            // difference: null means there was no bracket at all.
            return m_src.mid(start, pos - start);
        }
    }
    // A backslash as the last character moves the position one too far, hence the bound.
    m_pos = qMin(pos, m_src.size());
    return m_src.mid(start, m_pos - start);
}

// Takes all the bracketed arguments in a row, such as the "[2][x]" of a \newcommand. The loop ends
// because each non-null result has moved the position past a bracket.
void TexReader::skipOptionals()
{
    while (!readOptional().isNull()) { }
}

// The text of a command's argument, read on its own. Arguments read this way
// within others (a section title in an item's label) are rare and short; deeper
// than a few, they give nothing, so that no character is read more than a few times.
QString TexReader::toText(QStringView raw) const
{
    constexpr int ArgumentNesting = 4;
    // The top level has depth 0 and each nested reader one more, so with a large enough limit
    // readers exist at depths 0 to 4, and a call from depth 4 gives an empty string.
    if (m_depth >= qMin(ArgumentNesting, m_limits.depth)) {
        return QString();
    }
    TypesetText text(m_limits.valueSize);
    // The null document keeps metadata commands in an argument from changing the real document.
    // The nested reader writes to its own text, so the caller decides where the result goes.
    TexReader(raw.left(m_limits.valueSize), m_limits, &text, nullptr, m_depth + 1).run();
    text.endParagraph();
    return text.paragraphs().join(QLatin1Char(' '));
}

// Entered with the position on the backslash. A non-letter is a complete command by itself;
// letters run on to form a name.
void TexReader::command()
{
    ++m_pos;
    if (atEnd()) {
        return;
    }
    const QChar c = m_src[m_pos];
    if (!c.isLetter()) {
        ++m_pos;
        controlSymbol(c);
        return;
    }
    const qsizetype start = m_pos;
    while (!atEnd() && m_src[m_pos].isLetter()) {
        ++m_pos;
    }
    const QString name = m_src.mid(start, m_pos - start).toString();
    // The starred form is treated like the plain one: \section* is read as \section.
    if (at(m_pos) == QLatin1Char('*')) {
        ++m_pos;
    }
    skipSpaces();
    namedCommand(name);
}

void TexReader::controlSymbol(QChar c)
{
    switch (c.unicode()) {
    case u'\\':
        // A line break may carry a distance, as in "\\[2pt]", which is no text.
        skipOptionals();
        putSpace();
        break;
    case u'%':
    case u'&':
    case u'$':
    case u'#':
    case u'_':
    case u'{':
    case u'}':
        // The view points at the parameter, which lives until put() has returned.
        put(QStringView(&c, 1));
        break;
    case u' ':
    case u'\n':
    case u'\t':
    case u',':
    case u';':
    case u':':
    case u'>':
        // Spacing commands of any width become one blank, and an escaped line end counts as one.
        putSpace();
        break;
    case u'(':
        // The opening mark is already consumed, so the search starts inside the formula. skipTo()
        // also passes the closing mark.
        skipTo(u"\\)");
        putSpace();
        break;
    case u'[':
        skipTo(u"\\]");
        putSpace();
        break;
    default:
        // A symbol that is no accent is dropped without a blank, so the hyphenation hint in
        // "hy\-phen" leaves "hyphen".
        if (const char16_t mark = accentMark(QString(c))) {
            accent(mark);
        }
        break;
    }
}

void TexReader::accent(char16_t mark)
{
    QStringView raw = readArgument();
    QString base = raw.toString();
    // The base may itself be a command. For \'{\i} the argument is "\i", and symbol() turns "i"
    // into the dotless letter before the mark is added. A command without a symbol leaves an empty
    // base.
    if (base.startsWith(QLatin1Char('\\'))) {
        base = symbol(base.mid(1));
    }
    put(accented(base, mark));
}

void TexReader::namedCommand(const QString &name)
{
    static const QStringList sections = {QStringLiteral("part"),          QStringLiteral("chapter"),
                                         QStringLiteral("section"),       QStringLiteral("subsection"),
                                         QStringLiteral("subsubsection"), QStringLiteral("paragraph"),
                                         QStringLiteral("subparagraph"),  QStringLiteral("caption")};
    // Comes first because a metadata command must consume its arguments before another branch can
    // take them for text. In a nested reader it returns false at once, and a name such as
    // \documentclass is then found in skippedArguments().
    if (metadataCommand(name)) {
        return;
    }
    const QString text = symbol(name);
    if (!text.isEmpty()) {
        // A blank goes through putSpace() so that it is handled like the blanks of the source.
        text == QLatin1String(" ") ? putSpace() : put(text);
    } else if (const char16_t mark = accentMark(name)) {
        accent(mark);
    } else if (name == QLatin1String("begin")) {
        beginEnvironment();
    } else if (name == QLatin1String("end")) {
        endEnvironment();
    } else if (name == QLatin1String("par") || name == QLatin1String("item")) {
        paragraph();
        if (name == QLatin1String("item")) {
            // "\item[Term] text" starts a paragraph reading "Term text". Without a label the
            // argument is null and adds nothing but the blank.
            const QStringView label = readOptional();
            put(toText(label));
            putSpace();
        }
    } else if (sections.contains(name)) {
        // The optional short title for the table of contents is dropped. The full title becomes a
        // paragraph of its own, closed before and after.
        skipOptionals();
        paragraph();
        put(toText(readArgument()));
        paragraph();
    } else if (name == QLatin1String("def") || name == QLatin1String("gdef") || name == QLatin1String("edef")) {
        // \def\name#1#2{body}: the parameter text runs to the body's brace.
        readArgument();
        const qsizetype brace = m_src.indexOf(QLatin1Char('{'), m_pos);
        m_pos = brace < 0 ? m_src.size() : brace;
        readArgument();
    } else if (name == QLatin1String("let")) {
        // Takes the new name and its meaning, in the form \let\a\b or \let\a=\b, so that neither
        // is read as a command of the text.
        readArgument();
        if (at(m_pos) == QLatin1Char('=')) {
            ++m_pos;
        }
        readArgument();
    } else if (name == QLatin1String("verb")) {
        // \verb|text|: the character after it delimits the text, within the line.
        const QChar delimiter = at(m_pos);
        qsizetype close = m_pos + 1;
        // The text is copied as it stands, so \verb|a_{b}| gives "a_{b}". If no delimiter follows
        // on the same line within 1024 characters, the position stays put and the text is read as
        // usual.
        while (close < m_src.size() && close - m_pos < 1024 && m_src[close] != delimiter
               && m_src[close] != QLatin1Char('\n')) {
            ++close;
        }
        if (!delimiter.isNull() && at(close) == delimiter) {
            put(m_src.mid(m_pos + 1, close - m_pos - 1));
            m_pos = close + 1;
        }
    } else if (name == QLatin1String("bye")) {
        m_ended = true;
    } else if (const int count = skippedArguments(name); count > 0) {
        for (int i = 0; i < count; ++i) {
            // Optional arguments may stand before each mandatory one. In
            // \newcommand{\pair}[2]{(#1, #2)} the name is read first, then "[2]" is skipped, then
            // the body is read.
            skipOptionals();
            readArgument();
        }
        // Some commands end with an optional argument, such as \newtheorem{lem}{Lemma}[section].
        skipOptionals();
    }
}

// The preamble's commands that carry metadata, read only at the top level.
bool TexReader::metadataCommand(const QString &name)
{
    // This check also guards usePackage() and readKeyValues(), which use the document without
    // testing it and are reached from here. Whether text output is on plays no part, so a \title
    // after \begin{document} is read as well.
    if (!m_doc) {
        return false;
    }
    if (name == QLatin1String("title")) {
        skipOptionals();
        // A later \title replaces an earlier one.
        m_doc->title = toText(readArgument());
    } else if (name == QLatin1String("author")) {
        skipOptionals();
        // The lookahead keeps a longer command that merely begins with \and from splitting the
        // list.
        static const QRegularExpression andSeparator(QStringLiteral("\\\\and(?![a-zA-Z])"));
        for (const QString &part : readArgument().left(m_limits.valueSize).toString().split(andSeparator)) {
            // "Jane Roe \\ University": the lines after the name are the affiliation.
            const QString author = toText(part.left(part.indexOf(QLatin1String("\\\\")))).simplified();
            if (!author.isEmpty()) {
                m_doc->authors.append(author);
            }
        }
    } else if (name == QLatin1String("date")) {
        m_doc->date = toText(readArgument());
    } else if (name == QLatin1String("subject") || name == QLatin1String("subtitle")) {
        const QString subject = toText(readArgument());
        if (m_doc->subject.isEmpty()) {
            m_doc->subject = subject;
        }
    } else if (name == QLatin1String("publishers")) {
        m_doc->publisher = toText(readArgument());
    } else if (name == QLatin1String("keywords")) {
        m_doc->keywords.append(splitList(toText(readArgument())));
    } else if (name == QLatin1String("documentclass")) {
        // Kept in case babel is loaded without options of its own; run() looks at them at the end.
        m_classOptions = readOptional().toString().split(QLatin1Char(','));
        readArgument();
    } else if (name == QLatin1String("usepackage") || name == QLatin1String("RequirePackage")) {
        // Read in a statement of its own: both calls move the position, and C++ does not fix the
        // order in which a call's arguments are evaluated.
        const QString options = readOptional().toString();
        usePackage(options, readArgument().toString());
    } else if (name == QLatin1String("hypersetup")) {
        readKeyValues(readArgument().toString());
    } else if (name == QLatin1String("setmainlanguage") || name == QLatin1String("setdefaultlanguage")) {
        // The options of a polyglossia language, as in \setmainlanguage[variant=british]{english},
        // are not needed for its name.
        skipOptionals();
        m_doc->language = languageFromBabelName(readArgument());
    } else {
        return false;
    }
    return true;
}

void TexReader::usePackage(const QString &options, const QString &packages)
{
    for (const QString &package : packages.split(QLatin1Char(','))) {
        const QString trimmed = package.trimmed();
        if (trimmed == QLatin1String("babel")) {
            m_babel = true;
            for (const QString &option : options.split(QLatin1Char(','))) {
                const QString value = option.trimmed();
                if (value.startsWith(QLatin1String("main="))) {
                    // 5 is the length of "main=". This sets the language directly, so the search
                    // through the options in run() does not take place when it gives a result.
                    m_doc->language = languageFromBabelName(QStringView(value).mid(5));
                } else if (!value.contains(QLatin1Char('='))) {
                    m_babelOptions.append(value);
                }
            }
        } else if (trimmed == QLatin1String("hyperref")) {
            readKeyValues(options);
        }
    }
}

// hyperref's "pdftitle={...}, pdfauthor=..." list.
void TexReader::readKeyValues(const QString &raw)
{
    // Commas within braces belong to the value. "pdfauthor={Ann, Bob}, pdflang=de" is cut into two
    // items, at the comma where the depth is back at 0.
    int depth = 0;
    qsizetype start = 0;
    for (int i = 0; i <= raw.size(); ++i) {
        // One step past the end acts as a final comma, so the last item is handled by the same
        // branch as the others.
        const QChar c = i < raw.size() ? raw[i] : QLatin1Char(',');
        if (c == QLatin1Char('{')) {
            ++depth;
        } else if (c == QLatin1Char('}')) {
            --depth;
        } else if (c == QLatin1Char(',') && depth <= 0) {
            const QString item = raw.mid(start, i - start);
            start = i + 1;
            const qsizetype equals = item.indexOf(QLatin1Char('='));
            // A bare switch such as "colorlinks" has no value to read.
            if (equals < 0) {
                continue;
            }
            const QString key = item.left(equals).trimmed();
            QString value = item.mid(equals + 1).trimmed();
            // Takes off one pair of braces around the whole value; toText() deals with those
            // inside.
            if (value.startsWith(QLatin1Char('{')) && value.endsWith(QLatin1Char('}'))) {
                value = value.mid(1, value.size() - 2);
            }
            value = toText(value).simplified();
            // Title and author wait for the title block. The other keys are written to the
            // document right away: subject, generator and language replace what was there,
            // keywords are added.
            if (key == QLatin1String("pdftitle")) {
                m_pdfTitle = value;
            } else if (key == QLatin1String("pdfauthor")) {
                m_pdfAuthor = value;
            } else if (key == QLatin1String("pdfsubject")) {
                m_doc->subject = value;
            } else if (key == QLatin1String("pdfkeywords")) {
                m_doc->keywords.append(splitList(value));
            } else if (key == QLatin1String("pdfcreator")) {
                m_doc->generator = value;
            } else if (key == QLatin1String("pdflang")) {
                m_doc->language = value;
            }
        }
    }
}

void TexReader::beginEnvironment()
{
    const QString name = readArgument().toString().trimmed();
    if (name == QLatin1String("document") && m_doc) {
        // From here on put() lets text through. No paragraph is begun and no arguments are read.
        m_output = true;
        return;
    }
    if (isSkippedEnvironment(name)) {
        // Passes the closing \end as well, so endEnvironment() is not called for these. Commands,
        // comments and braces inside are not looked at.
        skipTo(QString(QLatin1String("\\end{") + name + QLatin1Char('}')));
        putSpace();
        return;
    }
    paragraph();
    // Optional arguments can stand on either side of the mandatory ones. For
    // \begin{minipage}[t]{5cm} this skips "[t]", the loop takes "{5cm}", and the second call finds
    // nothing.
    skipOptionals();
    for (int i = environmentArguments(name); i > 0; --i) {
        readArgument();
    }
    skipOptionals();
    if (isVerbatimEnvironment(name)) {
        const QString end = QLatin1String("\\end{") + name + QLatin1Char('}');
        const qsizetype found = m_src.indexOf(end, m_pos);
        const qsizetype stop = found < 0 ? m_src.size() : found;
        // Each line is a paragraph of its own, and percent signs or backslashes in it stay text.
        // Going through put() keeps a block in the preamble out of the body.
        for (const QStringView line : m_src.mid(m_pos, stop - m_pos).split(QLatin1Char('\n'))) {
            put(line);
            paragraph();
        }
        // The closing \end is stepped over here, so it does not reach endEnvironment().
        m_pos = found < 0 ? stop : stop + end.size();
    } else if (name == QLatin1String("abstract") && m_doc) {
        // Set after paragraph() and the arguments, so the copy begins with the abstract's own
        // text.
        m_inAbstract = true;
    }
}

void TexReader::endEnvironment()
{
    const QString name = readArgument().toString().trimmed();
    if (name == QLatin1String("document") && m_doc) {
        // Ends the loop in run(); whatever follows \end{document} is not read.
        m_ended = true;
    } else if (name == QLatin1String("abstract") && m_inAbstract) {
        m_inAbstract = false;
        // A description from an earlier abstract is kept.
        if (m_doc->description.isEmpty()) {
            m_doc->description = simplifiedValue(m_abstract, m_limits.valueSize);
        }
    }
    paragraph();
}
}

TypesetDocument readTex(const QString &source, const TypesetLimits &limits)
{
    TypesetDocument document;
    TypesetText text(limits.textSize);
    // The reader fills both locals through the pointers: metadata goes straight into the document,
    // running text into the text object.
    TexReader(source, limits, &text, &document, 0).run();
    // The last paragraph may still be open, for instance in a file without \end{document}, and
    // must be closed before the paragraphs are copied.
    text.endParagraph();
    document.paragraphs = text.paragraphs();
    document.words = text.words();
    return document;
}
}
