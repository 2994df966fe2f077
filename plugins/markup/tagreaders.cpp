// Mail text with formatting commands in angle brackets (text/enriched, RFC 1896;
// text/richtext, RFC 1341) and RealText captions: the text without the commands,
// with line breaks where each format puts them.

#include "markupdocument.h"

#include <QHash>

namespace Velmora
{
namespace
{
// How one of the formats writes text between its commands.
struct TagFlavour {
    /// "<<" stands for "<" (enriched); else the command "<lt>" does (richtext).
    bool doubledLessThan = false;
    /// Enriched: a line break alone is a blank, n of them in a row n - 1 breaks.
    bool enrichedBreaks = false;
    /// A command whose content is no text ("param", "comment").
    QString skipped;
    /// Commands that break the line.
    QStringList breaks;
    /// Whether "&lt;" and its kin are character references (RealText).
    bool entities = false;
};

// Commands are short words (at most 60 characters in enriched); a "<" not closed
// soon after is text.
constexpr int MaxCommandLength = 64;

QString entity(const QString &name)
{
    static const QHash<QString, QString> entities = {
        {QStringLiteral("lt"), QStringLiteral("<")},   {QStringLiteral("gt"), QStringLiteral(">")},
        {QStringLiteral("amp"), QStringLiteral("&")},  {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")}, {QStringLiteral("nbsp"), QStringLiteral(" ")},
    };
    return entities.value(name.toLower());
}

class TagReader
{
public:
    TagReader(const QString &text, const TagFlavour &flavour)
        : m_text(text)
        , m_flavour(flavour)
    {
    }

    QString read()
    {
        for (int at = 0; at < m_text.size();) {
            const QChar c = m_text.at(at);
            if (c == QLatin1Char('<')) {
                at = readCommand(at);
            } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
                at = readBreaks(at);
            } else if (c == QLatin1Char('&') && m_flavour.entities) {
                at = readEntity(at);
            } else {
                m_plain += c;
                ++at;
            }
        }
        return m_plain;
    }

private:
    int readCommand(int at)
    {
        if (m_flavour.doubledLessThan && at + 1 < m_text.size() && m_text.at(at + 1) == QLatin1Char('<')) {
            m_plain += QLatin1Char('<');
            return at + 2;
        }
        const int length = QStringView(m_text).mid(at, MaxCommandLength).indexOf(QLatin1Char('>'));
        const int end = at + length;
        if (length < 0) {
            m_plain += QLatin1Char('<');
            return at + 1;
        }
        QString name = m_text.mid(at + 1, end - at - 1).trimmed().toLower();
        const bool closing = name.startsWith(QLatin1Char('/'));
        name = name.mid(closing ? 1 : 0).section(QLatin1Char(' '), 0, 0);
        if (name.endsWith(QLatin1Char('/'))) {
            name.chop(1);
        }
        if (name == QLatin1String("nofill")) {
            m_noFill += closing ? -1 : 1;
        } else if (!m_flavour.doubledLessThan && name == QLatin1String("lt")) {
            m_plain += QLatin1Char('<');
        } else if (!closing && !name.isEmpty() && name == m_flavour.skipped) {
            const QString close = QStringLiteral("</") + name + QLatin1Char('>');
            const int closed = m_text.indexOf(close, end, Qt::CaseInsensitive);
            return closed < 0 ? m_text.size() : closed + close.size();
        }
        if (m_flavour.breaks.contains(name)) {
            m_plain += QLatin1Char('\n');
        }
        return end + 1;
    }

    int readBreaks(int at)
    {
        int breaks = 0;
        for (; at < m_text.size() && (m_text.at(at) == QLatin1Char('\n') || m_text.at(at) == QLatin1Char('\r')); ++at) {
            breaks += m_text.at(at) == QLatin1Char('\n') ? 1 : 0;
        }
        if (m_noFill > 0) {
            m_plain += QString(breaks, QLatin1Char('\n'));
        } else if (m_flavour.enrichedBreaks && breaks > 1) {
            m_plain += QString(breaks - 1, QLatin1Char('\n'));
        } else {
            m_plain += QLatin1Char(' ');
        }
        return at;
    }

    int readEntity(int at)
    {
        const int length = QStringView(m_text).mid(at, 8).indexOf(QLatin1Char(';'));
        const int end = at + length;
        const QString replacement = length > 1 ? entity(m_text.mid(at + 1, length - 1)) : QString();
        if (replacement.isEmpty()) {
            m_plain += QLatin1Char('&');
            return at + 1;
        }
        m_plain += replacement;
        return end + 1;
    }

    const QString &m_text;
    const TagFlavour &m_flavour;
    QString m_plain;
    int m_noFill = 0;
};

MarkupDocument documentOf(const QString &plain)
{
    MarkupDocument document;
    for (const QString &line : plain.split(QLatin1Char('\n'))) {
        document.addLine(line);
    }
    return document;
}
}

MarkupDocument readEnriched(const QString &text)
{
    TagFlavour flavour;
    flavour.doubledLessThan = true;
    flavour.enrichedBreaks = true;
    flavour.skipped = QStringLiteral("param");
    return documentOf(TagReader(text, flavour).read());
}

MarkupDocument readRichtext(const QString &text)
{
    TagFlavour flavour;
    flavour.skipped = QStringLiteral("comment");
    flavour.breaks = QStringList{QStringLiteral("nl"), QStringLiteral("np")};
    return documentOf(TagReader(text, flavour).read());
}

MarkupDocument readRealText(const QString &text)
{
    TagFlavour flavour;
    flavour.breaks = QStringList{QStringLiteral("br"), QStringLiteral("p"), QStringLiteral("clear")};
    flavour.entities = true;
    return documentOf(TagReader(text, flavour).read());
}
}
