// LyX documents, read line by line: the Title, Author and Date layouts, the
// header's language, the version of LyX that wrote the file, and the text of the
// layouts without inset parameters, formulas, notes and raw TeX.

#include "typesetdocument.h"

#include <vector>

namespace Velmora
{
namespace
{
// LyX's \SpecialChar names.
QString specialChar(QStringView name)
{
    // A name comes either as a bare word ("ldots") or as a LaTeX command ("\ldots{}"), which
    // control() passes on with its backslash.
    if (name == QLatin1String("ldots") || name == QLatin1String("\\ldots{}")) {
        return QStringLiteral("\u2026");
    }
    if (name == QLatin1String("menuseparator") || name == QLatin1String("\\menuseparator")) {
        return QStringLiteral("\u25b8");
    }
    if (name == QLatin1String("LyX") || name == QLatin1String("TeX") || name == QLatin1String("LaTeX")
        || name == QLatin1String("LaTeX2e") || name == QLatin1String("XeTeX")) {
        return name.toString();
    }
    // The end-of-sentence mark has no character of its own. It and an unknown name both give a
    // null string, so no text is added for them.
    if (name == QLatin1String("endofsentence") || name == QLatin1String("\\@.")) {
        return QString();
    }
    return QString();
}

// Insets whose content is no text: formulas, notes, raw TeX, pictures, references.
bool isSkippedInset(QStringView kind)
{
    static const QStringList insets = {
        QStringLiteral("Formula"),      QStringLiteral("Note"),     QStringLiteral("ERT"),
        QStringLiteral("Graphics"),     QStringLiteral("External"), QStringLiteral("Include"),
        QStringLiteral("CommandInset"), QStringLiteral("Index"),    QStringLiteral("Info"),
        QStringLiteral("Preview"),      QStringLiteral("VSpace"),   QStringLiteral("line"),
    };
    // The comparison is exact and minds case. beginInset() passes the first word of the line, so
    // "Note Comment" is looked up as "Note".
    return insets.contains(kind.toString());
}

// Tracks two kinds of nesting: insets on a stack, and layouts counted separately within each
// inset. Text counts while a layout is open in the innermost inset and no inset around it is
// skipped. One object reads one document.
class LyxReader
{
public:
    LyxReader(const QString &source, const TypesetLimits &limits)
        : m_source(source)
        , m_limits(limits)
        , m_text(limits.textSize)
    {
    }

    TypesetDocument read();

private:
    enum class Inset { Text, Skip };

    void line(QStringView line);
    void control(QStringView line);
    void beginInset(QStringView kind);
    void put(QStringView text);
    void endLayout();
    bool skipping() const
    {
        return m_skipDepth > 0;
    }

    // A reference, not a copy: the source must outlive the reader, as it does within readLyx().
    const QString &m_source;
    const TypesetLimits m_limits;
    TypesetDocument m_doc;
    TypesetText m_text;
    bool m_header = false;
    bool m_body = false;
    bool m_preamble = false;
    // Set by "#LyX" on the first line or by \lyxformat; without either the source is not taken for
    // LyX.
    bool m_signed = false;
    std::vector<Inset> m_insets;
    int m_overflow = 0; ///< insets opened beyond the depth bound
    int m_skipDepth = 0; ///< open insets whose content is dropped
    int m_layoutDepth = 0; ///< layouts open in the innermost inset, or at the top
    // The value of m_layoutDepth outside each open inset. Pushed and popped together with
    // m_insets, so both have the same size.
    std::vector<int> m_layoutStack;
    QString m_layout; ///< the top-level layout being read
    // Text of the top-level layout outside its insets, from which endLayout() takes the metadata;
    // a footnote in a title stays out of the title.
    QString m_captured;
};

TypesetDocument LyxReader::read()
{
    QStringView rest(m_source);
    bool first = true;
    while (!rest.isEmpty()) {
        const qsizetype end = rest.indexOf(QLatin1Char('\n'));
        QStringView current = end < 0 ? rest : rest.left(end);
        // A last line without a newline leaves a null view, which ends the loop.
        rest = end < 0 ? QStringView() : rest.mid(end + 1);
        if (current.endsWith(QLatin1Char('\r'))) {
            current.chop(1);
        }
        if (first && current.startsWith(QLatin1String("#LyX"))) {
            // "#LyX 2.3 created this file. For more info see https://www.lyx.org/"
            m_doc.generator = generatorFromComment(current);
            m_signed = true;
        }
        first = false;
        line(current);
    }
    // Decided after the whole source is read, since \lyxformat may stand below the first line.
    if (!m_signed) {
        m_doc.status = TypesetDocument::NotThisFormat;
        return m_doc;
    }
    // Ends a paragraph that a source cut off within a layout left open, before the results are
    // taken.
    m_text.endParagraph();
    m_doc.paragraphs = m_text.paragraphs();
    m_doc.words = m_text.words();
    return m_doc;
}

void LyxReader::line(QStringView line)
{
    // The preamble is raw LaTeX whose lines often start with a backslash; they must not reach
    // control() as LyX commands. The closing line is dropped as well.
    if (m_preamble) {
        m_preamble = !line.startsWith(QLatin1String("\\end_preamble"));
        return;
    }
    if (line.startsWith(QLatin1Char('\\'))) {
        control(line);
    } else if (m_body && m_layoutDepth > 0 && !skipping()) {
        // Within a layout, lines are pieces of one text: LyX breaks long ones before a blank.
        put(line);
    }
}

void LyxReader::control(QStringView line)
{
    const qsizetype blank = line.indexOf(QLatin1Char(' '));
    // "\begin_layout Title" has its blank at 13, so the name is the 12 characters after the
    // backslash and the value is "Title".
    const QStringView name = blank < 0 ? line.mid(1) : line.mid(1, blank - 1);
    const QStringView value = blank < 0 ? QStringView() : line.mid(blank + 1).trimmed();
    if (name == QLatin1String("lyxformat")) {
        m_signed = true;
        // The signature line names the program itself and comes first, so the format number is a
        // fallback.
        if (m_doc.generator.isEmpty()) {
            m_doc.generator = QLatin1String("LyX format ") + value.toString();
        }
    } else if (name == QLatin1String("begin_header")) {
        m_header = true;
    } else if (name == QLatin1String("end_header")) {
        m_header = false;
    } else if (name == QLatin1String("begin_preamble")) {
        m_preamble = true;
    } else if (name == QLatin1String("begin_body")) {
        m_body = true;
    } else if (name == QLatin1String("end_body")) {
        m_body = false;
    } else if (m_header && name == QLatin1String("language") && m_doc.language.isEmpty()) {
        m_doc.language = languageFromBabelName(value);
    } else if (!m_body) {
        // The commands below build the text and count for the body alone; the header's own were
        // handled above.
        return;
    } else if (name == QLatin1String("begin_layout")) {
        // A top-level layout starts a new capture. One within an inset must not, or a footnote in
        // a title would wipe the words before it.
        if (m_insets.empty() && m_layoutDepth == 0) {
            m_layout = value.toString();
            m_captured.clear();
        } else {
            // A footnote's or a box's text stands apart from the words around it.
            m_text.space();
        }
        ++m_layoutDepth;
    } else if (name == QLatin1String("end_layout")) {
        endLayout();
    } else if (name == QLatin1String("begin_inset")) {
        beginInset(value);
    } else if (name == QLatin1String("end_inset")) {
        // Insets close from the inside out, so those beyond the bound, which are on no stack, are
        // counted down first.
        if (m_overflow > 0) {
            --m_overflow;
        } else if (!m_insets.empty()) {
            if (m_insets.back() == Inset::Skip) {
                --m_skipDepth;
            }
            m_insets.pop_back();
            // Back to the layout the inset interrupted, whose text goes on after it.
            m_layoutDepth = m_layoutStack.back();
            m_layoutStack.pop_back();
        }
    } else if (skipping() || m_layoutDepth == 0) {
        // Checked after layouts and insets, which must be counted in skipped content too, or their
        // end lines would close the wrong level.
        return;
    } else if (name == QLatin1String("backslash")) {
        put(u"\\");
    } else if (name == QLatin1String("SpecialChar")) {
        put(specialChar(value));
    } else if (name == QLatin1String("begin_deeper") || name == QLatin1String("end_deeper")) {
        m_text.endParagraph();
    }
}

void LyxReader::beginInset(QStringView kind)
{
    // Counted without a stack entry, so that its end_inset does not pop an enclosing inset.
    if (int(m_insets.size()) >= m_limits.depth) {
        ++m_overflow;
        return;
    }
    const QStringView type = kind.left(kind.indexOf(QLatin1Char(' ')));
    // Characters an inset stands for are put before it is pushed: afterwards put() would leave
    // them out of m_captured, and a title would lose its quotation marks.
    if (!skipping() && m_layoutDepth > 0) {
        if (type == QLatin1String("Quotes")) {
            // "Quotes eld": English, left, double.
            const QStringView style = kind.mid(7);
            // "eld" gives a left double mark, "erd" a right double one and "els" a left single
            // one. A style too short for a letter counts as right or double.
            const bool left = style.size() > 1 && style[1] == QLatin1Char('l');
            const bool single = style.size() > 2 && style[2] == QLatin1Char('s');
            put(single ? (left ? u"\u2018" : u"\u2019") : (left ? u"\u201c" : u"\u201d"));
        } else if (type == QLatin1String("Newline") || type == QLatin1String("space")) {
            put(u" ");
        }
    }
    const bool skip = isSkippedInset(type);
    m_insets.push_back(skip ? Inset::Skip : Inset::Text);
    if (skip) {
        // A count rather than a flag: a text inset within a note stays skipped until the note
        // itself closes.
        ++m_skipDepth;
    }
    // An inset's parameters come before its first layout: nothing is text until then.
    m_layoutStack.push_back(m_layoutDepth);
    m_layoutDepth = 0;
}

void LyxReader::put(QStringView text)
{
    m_text.append(text);
    // The size is checked before appending, so the capture may pass the limit by one piece;
    // endLayout() hands the limit to simplifiedValue().
    if (m_insets.empty() && m_captured.size() < m_limits.valueSize) {
        m_captured.append(text);
    }
}

void LyxReader::endLayout()
{
    // An end without a begin is ignored, which keeps the depth from going negative.
    if (m_layoutDepth == 0) {
        return;
    }
    --m_layoutDepth;
    // The end of a nested layout is a word break; the paragraph around it goes on, and no metadata
    // is taken.
    if (!m_insets.empty() || m_layoutDepth > 0) {
        m_text.space();
        return;
    }
    m_text.endParagraph();
    const QString value = simplifiedValue(m_captured, m_limits.valueSize);
    if (value.isEmpty()) {
        return;
    }
    // The first non-empty value counts, except for authors and keywords, which add up over several
    // layouts.
    if (m_layout == QLatin1String("Title") && m_doc.title.isEmpty()) {
        m_doc.title = value;
    } else if (m_layout == QLatin1String("Author")) {
        m_doc.authors.append(value);
    } else if (m_layout == QLatin1String("Date") && m_doc.date.isEmpty()) {
        m_doc.date = value;
    } else if (m_layout == QLatin1String("Subtitle") && m_doc.subject.isEmpty()) {
        m_doc.subject = value;
    } else if (m_layout == QLatin1String("Abstract") && m_doc.description.isEmpty()) {
        m_doc.description = value;
    } else if (m_layout == QLatin1String("Keywords")) {
        // Empty parts are dropped: "a,,b" gives two keywords.
        m_doc.keywords.append(value.split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
}
}

TypesetDocument readLyx(const QString &source, const TypesetLimits &limits)
{
    return LyxReader(source, limits).read();
}
}
