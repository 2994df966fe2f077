// Texinfo sources, read in one pass: @settitle, the title page's @title,
// @subtitle and @author lines, @documentlanguage, the @copying block's copyright
// line, and the text without @-commands. Macros are never expanded, nor @value
// replaced; blocks meant for other outputs (@tex, @html, @iftex...) are skipped.

#include "typesetdocument.h"

#include <QHash>

namespace Velmora
{
namespace
{
// @name{} commands that stand for text.
QString texinfoSymbol(const QString &name)
{
    // Built on the first call and kept. The lookup is case-sensitive, and has to be: @o{} and @O{}
    // differ, as do @l{} and @L{}.
    static const QHash<QString, QString> symbols = {
        {QStringLiteral("TeX"), QStringLiteral("TeX")},
        {QStringLiteral("LaTeX"), QStringLiteral("LaTeX")},
        {QStringLiteral("dots"), QStringLiteral("\u2026")},
        {QStringLiteral("enddots"), QStringLiteral("\u2026")},
        {QStringLiteral("copyright"), QStringLiteral("\u00a9")},
        {QStringLiteral("registeredsymbol"), QStringLiteral("\u00ae")},
        {QStringLiteral("bullet"), QStringLiteral("\u2022")},
        {QStringLiteral("minus"), QStringLiteral("\u2212")},
        {QStringLiteral("result"), QStringLiteral("\u21d2")},
        {QStringLiteral("expansion"), QStringLiteral("\u21a6")},
        {QStringLiteral("equiv"), QStringLiteral("\u2261")},
        {QStringLiteral("error"), QStringLiteral("error\u2192")},
        {QStringLiteral("print"), QStringLiteral("-|")},
        {QStringLiteral("point"), QStringLiteral("\u2605")},
        {QStringLiteral("arrow"), QStringLiteral("\u2192")},
        {QStringLiteral("tie"), QStringLiteral(" ")},
        {QStringLiteral("comma"), QStringLiteral(",")},
        {QStringLiteral("euro"), QStringLiteral("\u20ac")},
        {QStringLiteral("pounds"), QStringLiteral("\u00a3")},
        {QStringLiteral("textdegree"), QStringLiteral("\u00b0")},
        {QStringLiteral("exclamdown"), QStringLiteral("\u00a1")},
        {QStringLiteral("questiondown"), QStringLiteral("\u00bf")},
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
        {QStringLiteral("geq"), QStringLiteral("\u2265")},
        {QStringLiteral("leq"), QStringLiteral("\u2264")},
        {QStringLiteral("quotedblleft"), QStringLiteral("\u201c")},
        {QStringLiteral("quotedblright"), QStringLiteral("\u201d")},
        {QStringLiteral("quoteleft"), QStringLiteral("\u2018")},
        {QStringLiteral("quoteright"), QStringLiteral("\u2019")},
        {QStringLiteral("guillemetleft"), QStringLiteral("\u00ab")},
        {QStringLiteral("guillemetright"), QStringLiteral("\u00bb")},
    };
    // A name not in the table gives an empty string, which atCommand() takes as "no symbol" and
    // goes on to try the name as another kind of command.
    return symbols.value(name);
}

// Maps an accent command to the combining mark that accented() joins to a base letter. The keys
// come from both branches of atCommand(): punctuation names such as @' or @, and letter names such
// as @v or @ringaccent. A result of 0 means the name is no accent, so callers can test the value
// directly.
char16_t texinfoAccent(const QString &name)
{
    static const QHash<QString, char16_t> marks = {
        {QStringLiteral("\""), 0x308},         {QStringLiteral("'"), 0x301},          {QStringLiteral("`"), 0x300},
        {QStringLiteral("^"), 0x302},          {QStringLiteral("~"), 0x303},          {QStringLiteral("="), 0x304},
        {QStringLiteral(","), 0x327},          {QStringLiteral("dotaccent"), 0x307},  {QStringLiteral("H"), 0x30b},
        {QStringLiteral("ringaccent"), 0x30a}, {QStringLiteral("u"), 0x306},          {QStringLiteral("v"), 0x30c},
        {QStringLiteral("ogonek"), 0x328},     {QStringLiteral("udotaccent"), 0x323},
    };
    return marks.value(name, 0);
}

// Blocks whose content is no text of the document: other outputs' code,
// definitions, menus, comments.
bool isSkippedBlock(const QString &name)
{
    // Conditionals missing from this list, such as @ifnottex, are no skipped blocks: their opening
    // line has no effect and the lines inside are read as ordinary text.
    static const QStringList blocks = {
        QStringLiteral("ignore"),     QStringLiteral("tex"),     QStringLiteral("html"),
        QStringLiteral("xml"),        QStringLiteral("docbook"), QStringLiteral("latex"),
        QStringLiteral("iftex"),      QStringLiteral("ifhtml"),  QStringLiteral("ifxml"),
        QStringLiteral("ifdocbook"),  QStringLiteral("iflatex"), QStringLiteral("macro"),
        QStringLiteral("rmacro"),     QStringLiteral("menu"),    QStringLiteral("direntry"),
        QStringLiteral("detailmenu"),
    };
    return blocks.contains(name);
}

// Line commands whose argument is text: headings, items.
bool isTextLine(const QString &name)
{
    // lineStart() takes the whole line of a line command, so a name that is neither listed here
    // nor handled in lineCommand() loses its argument. That is how @node or @setfilename lines
    // stay out of the text.
    static const QStringList commands = {
        QStringLiteral("chapter"),
        QStringLiteral("section"),
        QStringLiteral("subsection"),
        QStringLiteral("subsubsection"),
        QStringLiteral("unnumbered"),
        QStringLiteral("unnumberedsec"),
        QStringLiteral("unnumberedsubsec"),
        QStringLiteral("unnumberedsubsubsec"),
        QStringLiteral("appendix"),
        QStringLiteral("appendixsec"),
        QStringLiteral("appendixsubsec"),
        QStringLiteral("appendixsubsubsec"),
        QStringLiteral("top"),
        QStringLiteral("majorheading"),
        QStringLiteral("chapheading"),
        QStringLiteral("heading"),
        QStringLiteral("subheading"),
        QStringLiteral("subsubheading"),
        QStringLiteral("centerchap"),
        QStringLiteral("item"),
        QStringLiteral("itemx"),
        QStringLiteral("center"),
        QStringLiteral("exdent"),
        QStringLiteral("headitem"),
        QStringLiteral("deffn"),
        QStringLiteral("defun"),
        QStringLiteral("defvar"),
        QStringLiteral("defopt"),
        QStringLiteral("defmac"),
        QStringLiteral("deftypefn"),
        QStringLiteral("deftypefun"),
        QStringLiteral("defspec"),
        QStringLiteral("deftp"),
    };
    return commands.contains(name);
}

// Brace commands of which only the first argument is text: cross references, abbreviations.
bool takesFirstArgument(const QString &name)
{
    // The group opened for these turns into a skipped one at its first comma: "@acronym{NASA,
    // National Agency}" leaves "NASA".
    static const QStringList commands = {QStringLiteral("xref"),    QStringLiteral("ref"),     QStringLiteral("pxref"),
                                         QStringLiteral("inforef"), QStringLiteral("acronym"), QStringLiteral("abbr")};
    return commands.contains(name);
}

// Brace commands whose arguments are no text.
bool skipsArguments(const QString &name)
{
    // The braces of these are still opened as a group, so nested braces inside them pair up
    // correctly while put() drops the text.
    static const QStringList commands = {
        QStringLiteral("anchor"), QStringLiteral("value"),     QStringLiteral("image"), QStringLiteral("hyphenation"),
        QStringLiteral("sortas"), QStringLiteral("inlineraw"), QStringLiteral("today"), QStringLiteral("errormsg")};
    return commands.contains(name);
}

// A cursor, m_pos, moves forward over the source while read() dispatches on the character under
// it. Text goes through put(), which decides by the open groups whether it is dropped, collected
// as an accent's base or sent to the current sink. A second, nested instance reads the argument of
// a line command.
class TexinfoReader
{
public:
    // The source is held as a view and not copied, so the string passed in must outlive the
    // reader. The limits are copied.
    TexinfoReader(const QString &source, const TypesetLimits &limits)
        : m_src(source)
        , m_limits(limits)
        , m_text(limits.textSize)
        , m_aside(limits.valueSize)
    {
    }

    // To be called once per reader: the position, the groups and the collected text are not reset.
    TypesetDocument read();

private:
    // What an open brace does to the text inside it: Text lets it through, Skip drops it,
    // FirstArgument lets it through up to a comma, Accent collects it in m_accentBase until the
    // brace closes.
    enum class Group { Text, Skip, FirstArgument, Accent };
    // One brace still open. The accent field is 0 unless the kind is Accent.
    struct Open {
        Group kind;
        char16_t accent;
    };

    bool atEnd() const
    {
        return m_pos >= m_src.size();
    }
    // Past the end this gives a null character, so callers may look ahead one or two places
    // without a bounds check. A negative position is not caught.
    QChar at(qsizetype pos) const
    {
        return pos < m_src.size() ? m_src[pos] : QChar();
    }
    // Where text goes at the moment: the aside between @titlepage, @copying or
    // @documentdescription and its @end, the body otherwise.
    TypesetText &sink()
    {
        return m_inAside ? m_aside : m_text;
    }
    void put(QStringView text);
    void lineStart();
    void lineCommand(const QString &name, QStringView argument);
    void atCommand();
    void openGroup(Group kind, char16_t accent = 0);
    void closeGroup();
    QStringView restOfLine();
    void skipBlock(const QString &name);
    void endAside();
    QString lineText(QStringView argument) const;

    QStringView m_src;
    qsizetype m_pos = 0;
    const TypesetLimits m_limits;
    TypesetDocument m_doc;
    TypesetText m_text;
    TypesetText m_aside; ///< the title page and the copying block, kept out of the text
    bool m_inAside = false;
    QString m_asideKind; ///< "titlepage", "copying" or "documentdescription"
    // Set by lineText() before read(). It turns off lineStart(), so an argument that begins with
    // an @-command is read as text and not as a line command of its own.
    bool m_nested = false; ///< reading one line command's argument
    bool m_ended = false; ///< after @bye
    // Innermost group last. It holds at most m_limits.depth entries; further ones are merely
    // counted in m_overflow.
    std::vector<Open> m_groups;
    int m_overflow = 0; ///< groups opened beyond the depth bound
    int m_skipping = 0; ///< open groups whose text is dropped
    QString m_settitle;
    QString m_title;
    // Base text of the innermost open accent group, emptied when such a group opens and when it
    // closes.
    QString m_accentBase;
};

TypesetDocument TexinfoReader::read()
{
    if (!m_nested) {
        // "\input texinfo" loads the macros when TeX typesets the file.
        if (m_src.startsWith(QLatin1String("\\input"))) {
            // Leaves the position on the line end, so the loop below handles the newline and looks
            // for a line command on the second line.
            restOfLine();
        }
        // The other lines are announced by the newline before them; the first line has none and
        // needs its own call.
        lineStart();
    }
    while (!atEnd() && !m_ended) {
        const QChar c = m_src[m_pos];
        if (c == QLatin1Char('@')) {
            atCommand();
        } else if (c == QLatin1Char('{')) {
            ++m_pos;
            openGroup(Group::Text);
        } else if (c == QLatin1Char('}')) {
            ++m_pos;
            closeGroup();
        } else if (c == QLatin1Char('\n')) {
            ++m_pos;
            // A newline directly followed by another, in either line-end style, closes the
            // paragraph. In "one\n\ntwo" the first newline ends the paragraph and the second adds
            // a blank; in "one\ntwo" the single newline is a blank.
            if (at(m_pos) == QLatin1Char('\n')
                || (at(m_pos) == QLatin1Char('\r') && at(m_pos + 1) == QLatin1Char('\n'))) {
                sink().endParagraph();
            } else {
                sink().space();
            }
            if (!m_nested) {
                lineStart();
            }
        } else if (c == QLatin1Char(',') && !m_groups.empty() && m_groups.back().kind == Group::FirstArgument) {
            // The arguments after a reference's first are no text.
            m_groups.back().kind = Group::Skip;
            // The group changes kind in place, so its closing brace lowers this counter just as
            // for a group opened as Skip. In "@xref{Node, , Title}" the text "Node" is kept, the
            // first comma switches over, and the second comma is ordinary text that put() drops. A
            // comma inside an inner brace does not count, as the inner group is then the last one.
            ++m_skipping;
            ++m_pos;
        } else {
            put(m_src.mid(m_pos, 1));
            ++m_pos;
        }
    }
    // The source may end without an empty line, so the last paragraph is closed by hand before the
    // paragraphs are read out.
    m_text.endParagraph();
    m_aside.endParagraph();
    // @settitle wins over the title page's @title, whichever comes first in the source.
    m_doc.title = m_settitle.isEmpty() ? m_title : m_settitle;
    m_doc.paragraphs = m_text.paragraphs();
    m_doc.words = m_text.words();
    return m_doc;
}

// The order of the tests matters: a skipped group anywhere around the text drops it, even inside
// an accent, and an accent's base must be held back until its mark can be joined to it.
void TexinfoReader::put(QStringView text)
{
    if (m_skipping > 0) {
        return;
    }
    if (!m_groups.empty() && m_groups.back().kind == Group::Accent) {
        m_accentBase.append(text);
        return;
    }
    sink().append(text);
}

void TexinfoReader::openGroup(Group kind, char16_t accent)
{
    // Beyond the bound a group is counted but its kind is forgotten, so its text is treated as the
    // innermost recorded group demands. This keeps the vector small for input made of nothing but
    // opening braces.
    if (int(m_groups.size()) >= m_limits.depth) {
        ++m_overflow;
        return;
    }
    m_groups.push_back({kind, accent});
    if (kind == Group::Skip) {
        ++m_skipping;
    } else if (kind == Group::Accent) {
        m_accentBase.clear();
    }
}

void TexinfoReader::closeGroup()
{
    // The uncounted groups are the innermost ones, so they have to close first. With a bound of 2,
    // "{{{x}}}" records two groups and counts one; the first closing brace lowers the count, the
    // next two pop the vector.
    if (m_overflow > 0) {
        --m_overflow;
        return;
    }
    // A closing brace without an opening one is ignored.
    if (m_groups.empty()) {
        return;
    }
    const Open open = m_groups.back();
    // Popped before put() below: with the accent group still on top, put() would add the finished
    // letter to m_accentBase instead of passing it outwards.
    m_groups.pop_back();
    if (open.kind == Group::Skip) {
        --m_skipping;
    } else if (open.kind == Group::Accent) {
        // Copied and cleared before put(), which may itself append to m_accentBase when accents
        // are nested. In "@'{@^{e}}" the inner brace yields e with a circumflex, this becomes the
        // base of the outer group, and the outer brace adds the acute.
        const QString base = m_accentBase;
        m_accentBase.clear();
        put(accented(base, open.accent));
    }
}

// Returns the text up to the line end and leaves the position on the newline, not behind it.
// read() relies on that: it sees the newline next and starts the following line with lineStart().
QStringView TexinfoReader::restOfLine()
{
    const qsizetype end = m_src.indexOf(QLatin1Char('\n'), m_pos);
    const qsizetype stop = end < 0 ? m_src.size() : end;
    const QStringView line = QStringView(m_src).mid(m_pos, stop - m_pos);
    m_pos = stop;
    return line;
}

// Skips to the line "@end NAME", or to the end of the source.
void TexinfoReader::skipBlock(const QString &name)
{
    // The leading newline ties the match to the start of a line. It also matches an empty block,
    // because the position still stands on the newline of the opening line when this is called.
    const QString end = QLatin1String("\n@end ") + name;
    qsizetype found = m_src.indexOf(end, m_pos);
    while (found >= 0) {
        // The character after the name must be a space, a line end or the end of the source, so
        // that a longer name beginning with the same letters does not close the block.
        const QChar after = at(found + end.size());
        if (after.isNull() || after.isSpace()) {
            break;
        }
        found = m_src.indexOf(end, found + end.size());
    }
    m_pos = found < 0 ? m_src.size() : found + end.size();
}

// The text of a line command's argument: @-commands in it resolved on their own.
QString TexinfoReader::lineText(QStringView argument) const
{
    // Both the input and the output of the nested reader are cut to the size of a value. The
    // recursion is one level deep: a nested reader calls neither lineStart() nor lineCommand(),
    // and so does not come back here.
    TypesetLimits limits = m_limits;
    limits.textSize = m_limits.valueSize;
    // A named copy, because the nested reader keeps a view into it until read() returns.
    const QString line = argument.left(m_limits.valueSize).toString();
    TexinfoReader nested(line, limits);
    nested.m_nested = true;
    const TypesetDocument document = nested.read();
    return document.paragraphs.join(QLatin1Char(' '));
}

// At the start of a line: a line command takes the rest of it.
void TexinfoReader::lineStart()
{
    // The @ has to be the very first character. After indentation the command goes to atCommand()
    // instead, as one inside running text.
    if (at(m_pos) != QLatin1Char('@')) {
        return;
    }
    qsizetype end = m_pos + 1;
    while (end < m_src.size() && m_src[end].isLetter()) {
        ++end;
    }
    const QString name = QStringView(m_src).mid(m_pos + 1, end - m_pos - 1).toString();
    // A brace command or a symbol starts text; "@c" and the line commands own their line.
    if (name.isEmpty() || at(end) == QLatin1Char('{')) {
        return;
    }
    m_pos = end;
    lineCommand(name, restOfLine());
}

// Called with the position already on the line's newline, or at the end of the source. Block
// commands move it further to the block's end. Those that need no resolved text come first and
// return before lineText() is run.
void TexinfoReader::lineCommand(const QString &name, QStringView argument)
{
    if (name == QLatin1String("c") || name == QLatin1String("comment")) {
        return;
    }
    if (name == QLatin1String("bye")) {
        m_ended = true;
        return;
    }
    if (name == QLatin1String("end")) {
        // Another @end inside the aside, such as "@end itemize" in the copying block, leaves the
        // aside open.
        if (m_inAside && argument.trimmed() == m_asideKind) {
            endAside();
        }
        m_text.endParagraph();
        return;
    }
    if (isSkippedBlock(name)) {
        skipBlock(name);
        return;
    }
    if (name == QLatin1String("verbatim")) {
        // Verbatim text is not searched for @-commands or braces. Each line becomes a paragraph of
        // its own, which keeps the line structure.
        const qsizetype end = m_src.indexOf(QLatin1String("\n@end verbatim"), m_pos);
        const qsizetype stop = end < 0 ? m_src.size() : end;
        for (const QStringView line : QStringView(m_src).mid(m_pos, stop - m_pos).split(QLatin1Char('\n'))) {
            sink().append(line);
            sink().endParagraph();
        }
        // 14 is the length of the newline plus "@end verbatim", so reading goes on right behind
        // it.
        m_pos = end < 0 ? stop : stop + 14;
        return;
    }
    const QString text = lineText(argument);
    if (name == QLatin1String("settitle")) {
        m_settitle = text.simplified();
    } else if (name == QLatin1String("title")) {
        m_title = text.simplified();
    } else if (name == QLatin1String("subtitle")) {
        // The first @subtitle is kept, while for @title and @settitle the last one stands. Each
        // non-empty @author line adds one author.
        if (m_doc.subject.isEmpty()) {
            m_doc.subject = text.simplified();
        }
    } else if (name == QLatin1String("author")) {
        if (!text.trimmed().isEmpty()) {
            m_doc.authors.append(text.simplified());
        }
    } else if (name == QLatin1String("documentlanguage")) {
        // Taken from the raw argument. "de_AT" becomes "de-AT".
        m_doc.language = argument.trimmed().toString().replace(QLatin1Char('_'), QLatin1Char('-'));
    } else if (name == QLatin1String("titlepage") || name == QLatin1String("copying")
               || name == QLatin1String("documentdescription")) {
        // The body's paragraph is closed so that text before and after the aside does not run
        // together. A fresh TypesetText gives each aside its own size limit and none of the
        // previous one's text. Commands such as @title or @author inside the title page still
        // reach their branches above.
        m_text.endParagraph();
        m_inAside = true;
        m_asideKind = name;
        m_aside = TypesetText(m_limits.valueSize);
    } else if (isTextLine(name)) {
        // A heading or item is a paragraph of its own: whatever came before it is closed first.
        sink().endParagraph();
        sink().append(text);
        sink().endParagraph();
    }
}

// The copying block's copyright line is the copyright; the description block the description.
void TexinfoReader::endAside()
{
    // The last paragraph must be closed before paragraphs() is read. Title page text gets no use
    // here; it was collected just to keep it out of the body.
    m_aside.endParagraph();
    m_inAside = false;
    const QStringList paragraphs = m_aside.paragraphs();
    if (m_asideKind == QLatin1String("copying") && m_doc.copyright.isEmpty()) {
        for (const QString &paragraph : paragraphs) {
            qsizetype start = paragraph.indexOf(QLatin1String("Copyright"), 0, Qt::CaseInsensitive);
            if (start < 0) {
                start = paragraph.indexOf(QChar(0xa9));
            }
            if (start >= 0) {
                m_doc.copyright = paragraph.mid(start);
                break;
            }
        }
    } else if (m_asideKind == QLatin1String("documentdescription") && m_doc.description.isEmpty()) {
        m_doc.description = simplifiedValue(paragraphs.join(QLatin1Char(' ')), m_limits.valueSize);
    }
}

// Entered with the position on the @. A non-letter command is that one character; a letter command
// runs as far as the letters do.
void TexinfoReader::atCommand()
{
    ++m_pos;
    if (atEnd()) {
        return;
    }
    const QChar c = m_src[m_pos];
    if (!c.isLetter()) {
        ++m_pos;
        const QString name(c);
        if (const char16_t mark = texinfoAccent(name)) {
            // "@'{e}" opens a group and waits for its closing brace, while "@'e" takes the next
            // character at once.
            if (at(m_pos) == QLatin1Char('{')) {
                ++m_pos;
                openGroup(Group::Accent, mark);
            } else if (!atEnd()) {
                put(accented(QStringView(m_src).mid(m_pos, 1), mark));
                ++m_pos;
            }
        } else if (QStringLiteral("@{}.!?\\").contains(c)) {
            put(QStringView(m_src).mid(m_pos - 1, 1));
        } else if (c.isSpace() || c == QLatin1Char('*')) {
            sink().space();
        }
        return;
    }
    const qsizetype start = m_pos;
    while (!atEnd() && m_src[m_pos].isLetter()) {
        ++m_pos;
    }
    const QString name = QStringView(m_src).mid(start, m_pos - start).toString();
    const bool brace = at(m_pos) == QLatin1Char('{');
    // A comment in the middle of a line. The newline stays for read(), so the next line is still
    // checked for a line command.
    if ((name == QLatin1String("c") || name == QLatin1String("comment")) && !brace) {
        restOfLine();
        return;
    }
    const QString symbol = texinfoSymbol(name);
    if (!symbol.isEmpty()) {
        put(symbol);
        // The empty braces of "@dots{}" belong to the command and are stepped over. Braces with
        // content are left for read(), which opens them as a plain group.
        if (brace && at(m_pos + 1) == QLatin1Char('}')) {
            m_pos += 2;
        }
        return;
    }
    if (!brace) {
        // Inside a line these separate table cells, so a blank keeps the words on both sides
        // apart. Other commands without braces leave no trace.
        if (name == QLatin1String("tab") || name == QLatin1String("item")) {
            sink().space();
        }
        return;
    }
    // The brace is consumed here because openGroup() does not move the position. read() would
    // otherwise open a second group for the same brace.
    ++m_pos;
    if (const char16_t mark = texinfoAccent(name)) {
        openGroup(Group::Accent, mark);
    } else if (takesFirstArgument(name)) {
        openGroup(Group::FirstArgument);
    } else if (skipsArguments(name)) {
        openGroup(Group::Skip);
    } else {
        // Commands not known here, such as @code or @emph, keep their whole content as text.
        openGroup(Group::Text);
    }
}
}

TypesetDocument readTexinfo(const QString &source, const TypesetLimits &limits)
{
    return TexinfoReader(source, limits).read();
}
}
