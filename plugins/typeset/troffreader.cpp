// troff sources: manual pages (man and mdoc) and documents in the ms, me and mm
// macros, read line by line. Requests are interpreted only as far as they carry
// metadata or text; macros and strings the document defines are never expanded.

#include "typesetdocument.h"

#include <QHash>

namespace Velmora
{
namespace
{
// The special characters of \(xx and \[xx] that stand for text.
QString glyph(QStringView name)
{
    // The table is built once, on the first call. It is looked up before the accent and code point
    // rules below, so a name listed here wins over them; a name that none of the three knows gives
    // an empty string and drops out of the text.
    static const QHash<QString, QString> glyphs = {
        {QStringLiteral("em"), QStringLiteral("\u2014")}, {QStringLiteral("en"), QStringLiteral("\u2013")},
        {QStringLiteral("hy"), QStringLiteral("-")},      {QStringLiteral("mi"), QStringLiteral("\u2212")},
        {QStringLiteral("bu"), QStringLiteral("\u2022")}, {QStringLiteral("co"), QStringLiteral("\u00a9")},
        {QStringLiteral("rg"), QStringLiteral("\u00ae")}, {QStringLiteral("tm"), QStringLiteral("\u2122")},
        {QStringLiteral("lq"), QStringLiteral("\u201c")}, {QStringLiteral("rq"), QStringLiteral("\u201d")},
        {QStringLiteral("oq"), QStringLiteral("\u2018")}, {QStringLiteral("cq"), QStringLiteral("\u2019")},
        {QStringLiteral("aq"), QStringLiteral("'")},      {QStringLiteral("dq"), QStringLiteral("\"")},
        {QStringLiteral("Fo"), QStringLiteral("\u00ab")}, {QStringLiteral("Fc"), QStringLiteral("\u00bb")},
        {QStringLiteral("fo"), QStringLiteral("\u2039")}, {QStringLiteral("fc"), QStringLiteral("\u203a")},
        {QStringLiteral("de"), QStringLiteral("\u00b0")}, {QStringLiteral("mu"), QStringLiteral("\u00d7")},
        {QStringLiteral("di"), QStringLiteral("\u00f7")}, {QStringLiteral("+-"), QStringLiteral("\u00b1")},
        {QStringLiteral("<="), QStringLiteral("\u2264")}, {QStringLiteral(">="), QStringLiteral("\u2265")},
        {QStringLiteral("!="), QStringLiteral("\u2260")}, {QStringLiteral("->"), QStringLiteral("\u2192")},
        {QStringLiteral("<-"), QStringLiteral("\u2190")}, {QStringLiteral("sc"), QStringLiteral("\u00a7")},
        {QStringLiteral("ps"), QStringLiteral("\u00b6")}, {QStringLiteral("Eu"), QStringLiteral("\u20ac")},
        {QStringLiteral("eu"), QStringLiteral("\u20ac")}, {QStringLiteral("Po"), QStringLiteral("\u00a3")},
        {QStringLiteral("ct"), QStringLiteral("\u00a2")}, {QStringLiteral("Ye"), QStringLiteral("\u00a5")},
        {QStringLiteral("ti"), QStringLiteral("~")},      {QStringLiteral("ha"), QStringLiteral("^")},
        {QStringLiteral("rs"), QStringLiteral("\\")},     {QStringLiteral("sl"), QStringLiteral("/")},
        {QStringLiteral("ba"), QStringLiteral("|")},      {QStringLiteral("ul"), QStringLiteral("_")},
        {QStringLiteral("lB"), QStringLiteral("[")},      {QStringLiteral("rB"), QStringLiteral("]")},
        {QStringLiteral("lC"), QStringLiteral("{")},      {QStringLiteral("rC"), QStringLiteral("}")},
        {QStringLiteral("dg"), QStringLiteral("\u2020")}, {QStringLiteral("dd"), QStringLiteral("\u2021")},
        {QStringLiteral("ss"), QStringLiteral("\u00df")}, {QStringLiteral("ae"), QStringLiteral("\u00e6")},
        {QStringLiteral("AE"), QStringLiteral("\u00c6")}, {QStringLiteral("o/"), QStringLiteral("\u00f8")},
        {QStringLiteral("O/"), QStringLiteral("\u00d8")}, {QStringLiteral("oe"), QStringLiteral("\u0153")},
        {QStringLiteral("OE"), QStringLiteral("\u0152")}, {QStringLiteral("r!"), QStringLiteral("\u00a1")},
        {QStringLiteral("r?"), QStringLiteral("\u00bf")}, {QStringLiteral("es"), QStringLiteral("\u2205")},
    };
    const auto found = glyphs.constFind(name.toString());
    if (found != glyphs.cend()) {
        return *found;
    }
    // Accented letters: \(:a, \('e, \(`e, \(^o, \(~n, \(,c.
    static const QHash<QChar, char16_t> accents = {{QLatin1Char(':'), 0x308}, {QLatin1Char('\''), 0x301},
                                                   {QLatin1Char('`'), 0x300}, {QLatin1Char('^'), 0x302},
                                                   {QLatin1Char('~'), 0x303}, {QLatin1Char(','), 0x327}};
    // Both conditions matter: the first character must be a known accent and the second a letter.
    // For ":a" the letter "a" goes to accented() with U+0308, the combining diaeresis, and comes
    // back as one accented letter.
    if (name.size() == 2 && accents.contains(name[0]) && name[1].isLetter()) {
        return accented(name.mid(1), accents.value(name[0]));
    }
    // groff's \[u00E9] and \[u0065_0301].
    if (name.size() >= 5 && name[0] == QLatin1Char('u')) {
        QString text;
        for (const QStringView part : name.mid(1).split(QLatin1Char('_'))) {
            bool ok = false;
            const uint code = part.toUInt(&ok, 16);
            // Values past U+10FFFF and the surrogates U+D800 to U+DFFF are not characters, and
            // fromUcs4() must not be fed them. One bad part rejects the whole name, not just that
            // part.
            if (!ok || code > 0x10ffff || (code >= 0xd800 && code < 0xe000)) {
                return QString();
            }
            const char32_t point = code;
            text += QString::fromUcs4(&point, 1);
        }
        // Composition turns a base letter and its marks into one character where Unicode has one:
        // u0065_0301 is collected as "e" plus U+0301 and returned as U+00E9, the same result as
        // u00E9.
        return text.normalized(QString::NormalizationForm_C);
    }
    return QString();
}

// The strings the man and pod2man macros predefine; a document's own are left out.
QString predefinedString(QStringView name)
{
    static const QHash<QString, QString> strings = {
        {QStringLiteral("lq"), QStringLiteral("\u201c")},  {QStringLiteral("rq"), QStringLiteral("\u201d")},
        {QStringLiteral("R"), QStringLiteral("\u00ae")},   {QStringLiteral("Tm"), QStringLiteral("\u2122")},
        {QStringLiteral("Aq"), QStringLiteral("'")},       {QStringLiteral("C+"), QStringLiteral("C++")},
        {QStringLiteral("L\""), QStringLiteral("\u201c")}, {QStringLiteral("R\""), QStringLiteral("\u201d")},
        {QStringLiteral("C`"), QStringLiteral("\"")},      {QStringLiteral("C'"), QStringLiteral("\"")},
    };
    // An unlisted name yields an empty string, so a reference to a string the document defines
    // itself leaves nothing in the text.
    return strings.value(name.toString());
}

// Goes by shape alone, not by a list of macros: one capital followed by one or two lower-case
// letters. "Fl" and "Op" pass, "SH", "B" and "v" do not. It is applied both to request names and
// to their arguments.
bool isMdocMacro(QStringView word)
{
    return word.size() >= 2 && word.size() <= 3 && word[0].isUpper() && word[1].isLower()
        && (word.size() == 2 || word[2].isLower());
}

// Holds the state of one pass over one source. line() sorts each line into a skipped block,
// comment, request, table row or text; text() resolves escapes, and addText() feeds the body
// together with whatever metadata is being collected. Nothing resets the state, so one object
// serves for one read().
class TroffReader
{
public:
    TroffReader(const QString &source, const TypesetLimits &limits)
        : m_source(source)
        , m_limits(limits)
        , m_text(limits.textSize)
    {
    }

    TypesetDocument read();

private:
    enum class Capture { None, Title, Author, Abstract };

    void line(QStringView line);
    void request(QStringView line);
    bool manRequest(const QString &name, const QStringList &args);
    bool msRequest(const QString &name, const QStringList &args);
    bool mdocRequest(const QString &name, const QStringList &args);
    void comment(QStringView text);
    void textLine(QStringView line);
    void tableLine(QStringView line);
    void addText(const QString &text);
    void endParagraph();
    void heading(const QString &text);
    void endCapture();
    void endSection();
    QStringList arguments(QStringView rest) const;
    QString text(QStringView input, bool *joined = nullptr) const;
    int skipEscapeArgument(QStringView input, int pos, QString *name) const;

    // A reference, not a copy: the caller's string has to outlive the reader, since read() walks
    // it through views.
    const QString &m_source;
    const TypesetLimits m_limits;
    TypesetDocument m_doc;
    TypesetText m_text;
    QString m_skipUntil; // the line that ends a skipped block (a macro definition, an equation)
    // What the text now arriving is also collected as. TL, AU and AB set it; endCapture() stores
    // the result and sets it back to None.
    Capture m_capture = Capture::None;
    QString m_captured;
    // Set by TH or Dt. Only then does the first SH or Sh section count as the page's description.
    bool m_manPage = false;
    bool m_mdoc = false;
    // Counts SH (and mdoc's Sh, which is passed on as SH), not the subsections.
    int m_sections = 0;
    bool m_inFirstSection = false;
    QString m_firstSectionText;
    // Between nf and fi, or EX and EE, each text line becomes a paragraph of its own, so that code
    // and listings keep their lines.
    bool m_noFill = false;
    enum class Table { None, Format, Data } m_table = Table::None;
    QChar m_tableTab = QLatin1Char('\t');
    // Set when a text line ended in \c: the next piece of text is then attached without a space.
    // Ending a paragraph cancels it.
    bool m_joinNext = false;
    // The name from the first Nm that has an argument, repeated wherever Nm stands alone.
    QString m_mdocName;
    int m_lineNumber = 0;
};

TypesetDocument TroffReader::read()
{
    // The source is cut into lines as views without copying; only lines joined by a backslash are
    // assembled in a string of their own. A newline at the very end leaves an empty rest, so it
    // adds no extra blank line.
    QStringView rest(m_source);
    QString continued;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        QStringView current = end < 0 ? rest : rest.left(end);
        rest = end < 0 ? QStringView() : rest.mid(end + 1);
        if (current.endsWith(QLatin1Char('\r'))) {
            current.chop(1);
        }
        // A line ending in a lone backslash goes on in the next one.
        int backslashes = 0;
        // Only an odd number of backslashes continues the line, since pairs are escaped
        // backslashes. A line ending in two is complete; one ending in three holds an escaped
        // backslash and then a continuation.
        while (backslashes < current.size() && current[current.size() - 1 - backslashes] == QLatin1Char('\\')) {
            ++backslashes;
        }
        // The size test stops a long run of continued lines from growing without bound. Once the
        // joined text reaches valueSize, the line is handed on as it stands, and text() drops the
        // backslash left at its end.
        if (backslashes % 2 == 1 && continued.size() < m_limits.valueSize) {
            continued += current.chopped(1);
            continue;
        }
        // Counted after the continuation check, so several joined source lines count as one.
        ++m_lineNumber;
        if (continued.isEmpty()) {
            line(current);
        } else {
            continued += current;
            line(continued);
            continued.clear();
        }
    }
    // The end of the source closes whatever is still open: an abstract without its AE, or the NAME
    // section of a page that has no other. The last paragraph has to be ended before the
    // paragraphs and words are taken from m_text.
    endCapture();
    endSection();
    endParagraph();
    m_doc.paragraphs = m_text.paragraphs();
    m_doc.words = m_text.words();
    return m_doc;
}

void TroffReader::line(QStringView line)
{
    const bool control = line.startsWith(QLatin1Char('.')) || line.startsWith(QLatin1Char('\''));
    // A skipped block is tested before everything else, so requests inside a macro definition have
    // no effect. For a block opened by ".de XX" the awaited name is ".", and the line ".." matches
    // because what follows its first dot is ".".
    if (!m_skipUntil.isEmpty()) {
        if (control && line.mid(1).trimmed() == m_skipUntil) {
            m_skipUntil.clear();
        }
        return;
    }
    if (line.startsWith(QLatin1String("\\\""))) {
        comment(line.mid(2));
    } else if (control) {
        request(line);
    } else if (m_table != Table::None) {
        tableLine(line);
    } else {
        textLine(line);
    }
}

void TroffReader::comment(QStringView text)
{
    // Pages made by a converter say so in their first lines.
    if (m_lineNumber <= 40 && m_doc.generator.isEmpty()) {
        m_doc.generator = generatorFromComment(text);
    }
}

// Splits a request's arguments at blanks and tabs, then resolves the escapes of each one.
// Splitting comes first, so a blank or quote that an escape produces cannot divide an argument.
// The results are plain text and must not go through text() again.
QStringList TroffReader::arguments(QStringView rest) const
{
    QStringList args;
    qsizetype i = 0;
    while (i < rest.size()) {
        while (i < rest.size() && (rest[i] == QLatin1Char(' ') || rest[i] == QLatin1Char('\t'))) {
            ++i;
        }
        // A comment ends the argument list, and so do trailing blanks, which would otherwise add
        // an empty argument.
        if (i >= rest.size() || rest.mid(i).startsWith(QLatin1String("\\\""))) {
            break;
        }
        QString arg;
        if (rest[i] == QLatin1Char('"')) {
            // In a quoted argument, "" is one quote.
            for (++i; i < rest.size(); ++i) {
                if (rest[i] == QLatin1Char('"')) {
                    if (i + 1 < rest.size() && rest[i + 1] == QLatin1Char('"')) {
                        arg += QLatin1Char('"');
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                arg += rest[i];
            }
        } else {
            const qsizetype start = i;
            while (i < rest.size() && rest[i] != QLatin1Char(' ') && rest[i] != QLatin1Char('\t')) {
                // An escape's argument may hold a blank: "\(em" does not, "\h' '" can.
                i += rest[i] == QLatin1Char('\\') ? 2 : 1;
            }
            arg = rest.mid(start, qMin(i, rest.size()) - start).toString();
        }
        // An empty quoted argument is kept, because the macros read theirs by position: in .TH FOO
        // 1 "" Tools the date is empty and "Tools" is still the fourth argument.
        args.append(text(arg));
    }
    return args;
}

void TroffReader::request(QStringView line)
{
    QStringView rest = line.mid(1);
    // Blanks are allowed between the control character and the name, as in ".  nf".
    while (rest.startsWith(QLatin1Char(' ')) || rest.startsWith(QLatin1Char('\t'))) {
        rest = rest.mid(1);
    }
    if (rest.startsWith(QLatin1String("\\\"")) || rest.startsWith(QLatin1String("\\#"))) {
        comment(rest.mid(2));
        return;
    }
    qsizetype length = 0;
    // A backslash ends the name as a blank does, so a comment set directly against the request, as
    // in .br\", does not become part of it.
    while (length < rest.size() && !rest[length].isSpace() && rest[length] != QLatin1Char('\\')) {
        ++length;
    }
    const QString name = rest.left(length).toString();
    // A lone control character does nothing and does not end a capture either.
    if (name.isEmpty()) {
        return;
    }
    const QStringList args = arguments(rest.mid(length));
    // Both open an mdoc page. The flag has to be set before the dispatch below, or mdocRequest()
    // would not be asked about this very line.
    if (name == QLatin1String("Dd") || name == QLatin1String("Dt")) {
        m_mdoc = true;
    }

    // Blocks whose lines are code, not text; never expanded.
    if (name.startsWith(QLatin1String("de")) || name.startsWith(QLatin1String("am")) || name == QLatin1String("ig")) {
        // The length test admits variants with one more letter, such as "de1" or "ami", and lets
        // longer names that merely begin with these letters be handled as ordinary requests.
        if (name.size() <= 3) {
            // For de and am the first argument is the macro's name and the optional second one the
            // end marker; ig has only the marker. So ".de XX YY" skips up to ".YY", and ".ig"
            // without an argument up to "..".
            const int terminator = name == QLatin1String("ig") ? 0 : 1;
            m_skipUntil = args.size() > terminator ? args.at(terminator) : QStringLiteral(".");
            return;
        }
    }
    static const QHash<QString, QString> blocks = {{QStringLiteral("EQ"), QStringLiteral("EN")},
                                                   {QStringLiteral("PS"), QStringLiteral("PE")},
                                                   {QStringLiteral("G1"), QStringLiteral("G2")},
                                                   {QStringLiteral("["), QStringLiteral("]")}};
    if (blocks.contains(name)) {
        m_skipUntil = blocks.value(name);
        return;
    }
    // A title or author ends at the next request whatever it is, while an abstract runs on through
    // paragraph and font requests until AE. This comes before the dispatch, so a TL followed by AU
    // stores the title before the author capture begins.
    if (m_capture != Capture::None && !(m_capture == Capture::Abstract && name != QLatin1String("AE"))) {
        endCapture();
    }
    if (name == QLatin1String("TS")) {
        endParagraph();
        m_table = Table::Format;
        // The separator is put back to a tab for each table, since one named by an earlier table's
        // options does not carry over.
        m_tableTab = QLatin1Char('\t');
    } else if (name == QLatin1String("TE")) {
        m_table = Table::None;
    } else if (name == QLatin1String("nf") || name == QLatin1String("EX")) {
        endParagraph();
        m_noFill = true;
    } else if (name == QLatin1String("fi") || name == QLatin1String("EE")) {
        endParagraph();
        m_noFill = false;
    } else if (!manRequest(name, args) && !msRequest(name, args) && !(m_mdoc && mdocRequest(name, args))) {
        static const QStringList breaks = {
            QStringLiteral("PP"), QStringLiteral("LP"), QStringLiteral("P"),  QStringLiteral("TP"),
            QStringLiteral("HP"), QStringLiteral("sp"), QStringLiteral("br"), QStringLiteral("bp"),
            QStringLiteral("RS"), QStringLiteral("RE"), QStringLiteral("LI"), QStringLiteral("DS"),
            QStringLiteral("DE"), QStringLiteral("NH"), QStringLiteral("QP"), QStringLiteral("Pp"),
            QStringLiteral("Bl"), QStringLiteral("El"), QStringLiteral("pp"), QStringLiteral("lp")};
        if (breaks.contains(name)) {
            endParagraph();
        }
    }
}

// The man macros that carry metadata or text.
bool TroffReader::manRequest(const QString &name, const QStringList &args)
{
    static const QStringList spaced = {QStringLiteral("B"),  QStringLiteral("I"),  QStringLiteral("SM"),
                                       QStringLiteral("SB"), QStringLiteral("R"),  QStringLiteral("UL"),
                                       QStringLiteral("CW"), QStringLiteral("BX"), QStringLiteral("SY"),
                                       QStringLiteral("OP"), QStringLiteral("UE"), QStringLiteral("ME")};
    static const QStringList alternating = {QStringLiteral("BR"), QStringLiteral("RB"), QStringLiteral("BI"),
                                            QStringLiteral("IB"), QStringLiteral("IR"), QStringLiteral("RI")};
    if (name == QLatin1String("TH")) {
        m_manPage = true;
        if (!args.isEmpty()) {
            // The two-argument arg() fills both places in one pass, so a percent sign in the page
            // name is not taken for a placeholder. "FOO" and "1" give "FOO(1)".
            m_doc.title = args.size() > 1 ? QStringLiteral("%1(%2)").arg(args.at(0), args.at(1)) : args.at(0);
        }
        // value() gives an empty string where the argument is absent, so a short TH line needs no
        // checks.
        m_doc.date = args.value(2);
        m_doc.publisher = args.value(3);
    } else if (name == QLatin1String("SH") || name == QLatin1String("SS")) {
        // The section before has to be closed first. An SS ends the first section too, which keeps
        // subsection text out of the description.
        endSection();
        heading(args.join(QLatin1Char(' ')));
        // The counter moves only for SH, as the test stops short on SS. It also moves before TH
        // has been seen, so TH must precede the first SH for the description to be taken.
        if (name == QLatin1String("SH") && ++m_sections == 1 && m_manPage) {
            // The first section of a page, NAME in any language, is its one-line description.
            m_inFirstSection = true;
        }
    } else if (spaced.contains(name)) {
        addText(args.join(QLatin1Char(' ')));
    } else if (alternating.contains(name)) {
        // Alternating fonts set their arguments without blanks between them: ".BR foo (1)" reads
        // "foo(1)", where ".B foo bar" reads "foo bar".
        addText(args.join(QString()));
    } else if (name == QLatin1String("IP")) {
        endParagraph();
        // The tag opens the new paragraph, and the text that follows continues it.
        addText(args.value(0));
    } else {
        return false;
    }
    return true;
}

// The ms, me and mm macros of a document's title block and headings.
bool TroffReader::msRequest(const QString &name, const QStringList &args)
{
    if (name == QLatin1String("TL")) {
        endParagraph();
        m_capture = Capture::Title;
    } else if (name == QLatin1String("AU")) {
        endParagraph();
        // mm names the author in the arguments, ms on the lines that follow.
        if (args.isEmpty()) {
            m_capture = Capture::Author;
        } else if (!args.at(0).trimmed().isEmpty()) {
            m_doc.authors.append(args.at(0));
        }
    } else if (name == QLatin1String("AB")) {
        endParagraph();
        m_capture = Capture::Abstract;
    } else if (name == QLatin1String("AE")) {
        // The abstract itself was stored by the endCapture() call in request() before this point.
        endParagraph();
    } else if (name == QLatin1String("ND") || name == QLatin1String("DA")) {
        if (!args.isEmpty()) {
            m_doc.date = args.join(QLatin1Char(' '));
        }
    } else if (name == QLatin1String("H") || name == QLatin1String("HU") || name == QLatin1String("sh")
               || name == QLatin1String("uh")) {
        // mm's ".H 1 Results" and me's ".sh 1 Results" number their headings; ".HU" and ".uh" do not.
        const bool numbered = name == QLatin1String("H") || name == QLatin1String("sh");
        heading(args.mid(numbered ? 1 : 0).join(QLatin1Char(' ')));
    } else if (name == QLatin1String("b") || name == QLatin1String("i") || name == QLatin1String("r")
               || name == QLatin1String("u") || name == QLatin1String("bi")) {
        addText(args.join(QLatin1Char(' ')));
    } else if (name == QLatin1String("ip") || name == QLatin1String("np")) {
        endParagraph();
        addText(args.value(0));
    } else {
        return false;
    }
    return true;
}

// mdoc pages: the prologue, and macros whose arguments mix text with the names of
// other macros ("Op Fl v").
bool TroffReader::mdocRequest(const QString &name, const QStringList &args)
{
    if (name == QLatin1String("Dd")) {
        // The date may be wrapped in a version control keyword, "$Mdocdate: ... $". Removing the
        // prefix and any dollar sign leaves the date, and a plain date comes through unchanged.
        QString date = args.join(QLatin1Char(' '));
        date.remove(QStringLiteral("$Mdocdate:")).remove(QLatin1Char('$'));
        m_doc.date = date.trimmed();
    } else if (name == QLatin1String("Dt")) {
        m_manPage = true;
        if (!args.isEmpty()) {
            m_doc.title = args.size() > 1 ? QStringLiteral("%1(%2)").arg(args.at(0), args.at(1)) : args.at(0);
        }
    } else if (name == QLatin1String("Os")) {
        m_doc.publisher = args.join(QLatin1Char(' '));
    } else if (name == QLatin1String("Sh") || name == QLatin1String("Ss")) {
        // Handing these on as SH and SS shares the section counting and the first-section logic;
        // Dt must have come before for the description to be collected.
        return manRequest(name.toUpper(), args);
    } else if (isMdocMacro(name)) {
        if (name == QLatin1String("It")) {
            endParagraph();
        }
        // ".Nm" alone repeats the page's name; "Fl a" is the flag "-a".
        if (name == QLatin1String("Nm")) {
            if (args.isEmpty()) {
                addText(m_mdocName);
            } else if (m_mdocName.isEmpty()) {
                m_mdocName = args.at(0);
            }
        }
        QStringList words;
        bool flag = name == QLatin1String("Fl");
        for (const QString &arg : args) {
            // Macro names among the arguments are dropped from the text, and only Fl leaves a
            // mark: it puts a dash before the next word alone. ".Op Fl v Ar file" becomes "-v
            // file", and ".Fl a b" becomes "-a b".
            if (isMdocMacro(arg)) {
                flag = arg == QLatin1String("Fl");
            } else {
                words.append(flag ? QLatin1Char('-') + arg : arg);
                flag = false;
            }
        }
        if (name == QLatin1String("Nd")) {
            // The dash separates name and summary, so a NAME section made of Nm and Nd reads as
            // "foo", dash, "does something" in the description.
            words.prepend(QStringLiteral("\u2014"));
        }
        addText(words.join(QLatin1Char(' ')));
    } else {
        return false;
    }
    return true;
}

void TroffReader::textLine(QStringView line)
{
    if (line.trimmed().isEmpty()) {
        endParagraph();
        return;
    }
    // A line that starts with a blank starts a new output line.
    if (line.startsWith(QLatin1Char(' ')) || line.startsWith(QLatin1Char('\t'))) {
        endParagraph();
    }
    bool joined = false;
    const QString content = text(line, &joined);
    addText(content);
    // Set after addText(), which clears the flag for the text it has just added. In no-fill mode
    // the endParagraph() below cancels it again.
    m_joinNext = joined;
    if (m_noFill) {
        endParagraph();
    }
}

// tbl: options and format lines up to the one ending in a full stop, then rows
// whose cells are separated by tabs; "T{" and "T}" enclose a cell's text block.
void TroffReader::tableLine(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (m_table == Table::Format) {
        // The options line may name the cell separator: "tab(;);".
        const qsizetype tab = trimmed.indexOf(QLatin1String("tab("));
        if (tab >= 0 && tab + 4 < trimmed.size()) {
            m_tableTab = trimmed[tab + 4];
        }
        if (trimmed.endsWith(QLatin1Char('.'))) {
            m_table = Table::Data;
        }
        return;
    }
    // A row holding only "_" or "=" draws a rule across the table and has no text.
    if (trimmed == QLatin1String("_") || trimmed == QLatin1String("=")) {
        return;
    }
    QString row = text(line);
    row.replace(QLatin1String("T{"), QString()).replace(QLatin1String("T}"), QString());
    row.replace(m_tableTab, QLatin1Char(' '));
    addText(row);
    // A row that ends by opening a text block leaves its paragraph open, so the next line joins
    // the cells before it. Any other row is a paragraph of its own.
    if (!trimmed.endsWith(QLatin1String("T{"))) {
        endParagraph();
    }
}

// Adds text whose escapes are already resolved to the body, and to the capture and the first
// section if they are active. A captured title or abstract therefore appears in the paragraphs as
// well.
void TroffReader::addText(const QString &text)
{
    // Returning early here keeps m_joinNext for the next real text and avoids a stray space.
    if (text.isEmpty()) {
        return;
    }
    if (!m_joinNext) {
        m_text.space();
    }
    m_joinNext = false;
    m_text.append(text);
    // The size is checked before appending, so the buffer may pass the limit by one piece;
    // simplifiedValue() is given the same limit when the value is stored.
    if (m_capture != Capture::None && m_captured.size() < m_limits.valueSize) {
        m_captured += QLatin1Char(' ') + text;
    }
    if (m_inFirstSection && m_firstSectionText.size() < m_limits.valueSize) {
        m_firstSectionText += QLatin1Char(' ') + text;
    }
}

void TroffReader::endParagraph()
{
    m_text.endParagraph();
    m_joinNext = false;
}

// Writes straight to m_text instead of through addText(), so a heading is a paragraph of its own
// but does not get into a captured value or the page's description.
void TroffReader::heading(const QString &text)
{
    endParagraph();
    m_text.append(text);
    endParagraph();
}

// Stores what was collected and returns to no capture; with nothing collected it only resets. The
// first title and abstract win, as a value already set is left alone, while each author capture
// adds another entry.
void TroffReader::endCapture()
{
    const QString value = simplifiedValue(m_captured, m_limits.valueSize);
    if (!value.isEmpty()) {
        if (m_capture == Capture::Title && m_doc.title.isEmpty()) {
            m_doc.title = value;
        } else if (m_capture == Capture::Author) {
            m_doc.authors.append(value);
        } else if (m_capture == Capture::Abstract && m_doc.description.isEmpty()) {
            m_doc.description = value;
        }
    }
    m_capture = Capture::None;
    m_captured.clear();
}

void TroffReader::endSection()
{
    // Does nothing unless the first section is open, so it can be called at each heading and at
    // the end. Unlike an abstract, this text replaces a description already set.
    if (m_inFirstSection) {
        m_doc.description = simplifiedValue(m_firstSectionText, m_limits.valueSize);
        m_inFirstSection = false;
    }
}

// Where the argument of an escape at @p pos ends: one character, "(xx", "[name]",
// or, with a quote after it, up to the same quote. @p name gets the argument.
int TroffReader::skipEscapeArgument(QStringView input, int pos, QString *name) const
{
    // At the end of the input there is no argument; the name stays as the caller set it, which in
    // text() is empty.
    if (pos >= input.size()) {
        return pos;
    }
    const QChar c = input[pos];
    if (c == QLatin1Char('(')) {
        *name = input.mid(pos + 1, 2).toString();
        // Clamped because the line may end inside the name: "(x" at the end gives the name "x" and
        // the position after the last character.
        return qMin(int(input.size()), pos + 3);
    }
    if (c == QLatin1Char('[')) {
        const qsizetype close = input.indexOf(QLatin1Char(']'), pos + 1);
        // Without a closing bracket the rest of the input is the name.
        const int end = close < 0 ? int(input.size()) : int(close);
        *name = input.mid(pos + 1, end - pos - 1).toString();
        return qMin(int(input.size()), end + 1);
    }
    *name = QString(c);
    return pos + 1;
}

// Turns escapes into plain text in one pass from left to right. After a backslash, i stands behind
// the escape letter, and each case moves it past its argument; a case that forgot to do so would
// leak the argument into the output. An escape's result is not scanned again.
QString TroffReader::text(QStringView input, bool *joined) const
{
    QString out;
    out.reserve(input.size());
    const int size = int(input.size());
    int i = 0;
    while (i < size) {
        const QChar c = input[i];
        if (c != QLatin1Char('\\')) {
            out += c;
            ++i;
            continue;
        }
        // A backslash with nothing after it is dropped.
        if (i + 1 >= size) {
            break;
        }
        const char16_t e = input[i + 1].unicode();
        i += 2;
        QString name;
        switch (e) {
        case u'"':
        case u'#': // a comment to the end of the line
            return out;
        case u'c':
            // Only \c as the very last thing joins the next line; elsewhere it is ignored. Callers
            // that pass no pointer, such as arguments(), do not learn of it.
            if (joined && i >= size) {
                *joined = true;
            }
            break;
        case u'-':
            out += QLatin1Char('-');
            break;
        case u'e':
        case u'E':
        case u'\\':
            out += QLatin1Char('\\');
            break;
        case u' ':
        case u'~':
        case u'0':
        case u't':
            out += QLatin1Char(' ');
            break;
        case u'\'':
            out += QChar(0xb4);
            break;
        case u'`':
            out += QLatin1Char('`');
            break;
        case u'(':
        case u'[':
            // Steps back by one because the bracket is itself the escape letter here, and
            // skipEscapeArgument() needs to see it to know the form. For \(em at position 0 it
            // starts at 1, reads "em" and returns 4.
            i = skipEscapeArgument(input, i - 1, &name);
            out += glyph(name);
            break;
        case u'C':
        case u'N':
        case u'h':
        case u'v':
        case u'w':
        case u'l':
        case u'L':
        case u'x':
        case u'o':
        case u'b':
        case u'D':
        case u'X':
        case u'Z':
        case u'R':
        case u'S':
        case u'H':
        case u'A':
        case u'B':
        case u'?': {
            // Delimited arguments: \C'em' names a glyph, the rest move, draw or measure.
            if (i >= size) {
                break;
            }
            // Whatever character comes first is the delimiter, not just a quote. If it does not
            // occur again, the rest of the input is the argument.
            const QChar delimiter = input[i];
            const qsizetype close = input.indexOf(delimiter, i + 1);
            const int end = close < 0 ? size : int(close);
            if (e == u'C') {
                out += glyph(input.mid(i + 1, end - i - 1));
            } else if (e == u'h') {
                // A horizontal move usually parts two words, so a\h'2n'b becomes "a b" instead of
                // "ab".
                out += QLatin1Char(' ');
            }
            i = qMin(size, end + 1);
            break;
        }
        case u'*':
            i = skipEscapeArgument(input, i, &name);
            out += predefinedString(name);
            break;
        case u's':
            // Size changes: \s0, \s+2, \s-1, \s12, \s(12, \s[12], \s'12'.
            if (i < size && (input[i] == QLatin1Char('+') || input[i] == QLatin1Char('-'))) {
                ++i;
            }
            if (i < size && (input[i] == QLatin1Char('(') || input[i] == QLatin1Char('['))) {
                i = skipEscapeArgument(input, i, &name);
            } else if (i < size && input[i] == QLatin1Char('\'')) {
                const qsizetype close = input.indexOf(QLatin1Char('\''), i + 1);
                i = close < 0 ? size : int(close) + 1;
            } else if (i < size && input[i].isDigit()) {
                // A bare size has two digits only if the first is 1, 2 or 3. In \s10Big both
                // digits go and "Big" stays; in \s45 only the 4 is the size, and the 5 is text.
                const bool twoDigits = input[i] >= QLatin1Char('1') && input[i] <= QLatin1Char('3');
                ++i;
                if (twoDigits && i < size && input[i].isDigit()) {
                    ++i;
                }
            }
            break;
        case u'n':
            // The sign asks for the register to be stepped before it is read. Registers are not
            // tracked here, so the name is passed over and no value is written.
            if (i < size && (input[i] == QLatin1Char('+') || input[i] == QLatin1Char('-'))) {
                ++i;
            }
            i = skipEscapeArgument(input, i, &name);
            break;
        case u'f':
        case u'F':
        case u'm':
        case u'M':
        case u'g':
        case u'k':
        case u'V':
        case u'Y':
        case u'$':
        case u'z':
            // Fonts, colours and the like: the argument is read only to get past it, so that
            // \fBbold\fP leaves "bold" and \f(CWcode leaves "code".
            i = skipEscapeArgument(input, i, &name);
            break;
        case u'&':
        case u'|':
        case u'^':
        case u'%':
        case u')':
        case u',':
        case u'/':
        case u':':
        case u'd':
        case u'u':
        case u'r':
        case u'p':
        case u'a':
        case u'{':
        case u'}':
            break;
        default:
            // troff prints the character itself for an escape it does not know, so "\." gives a
            // full stop.
            out += QChar(e);
            break;
        }
    }
    return out;
}
}

TypesetDocument readTroff(const QString &source, const TypesetLimits &limits)
{
    // The reader is a temporary that lasts until read() has returned, so its reference to source
    // stays valid for the whole pass.
    return TroffReader(source, limits).read();
}
}
