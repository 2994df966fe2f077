/*
 * Turns the raw pieces found in typesetting sources into clean text and metadata values. Text goes
 * into a TypesetText piece by piece; endParagraph() is the one step that tidies, counts and stores
 * it, so the last paragraph of a document needs that call too. The free functions share no state
 * with it: they judge raw bytes or derive a language tag, a composed letter, an ISO date or a
 * program name from a string. Input that yields no such value gives an empty string.
 */
#include "typesetdocument.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <cstring>

namespace Velmora
{
TypesetText::TypesetText(int limit)
    : m_left(limit)
{
}

// Pieces are joined as they come, so a word split by markup over several calls still counts as
// one; a break between words has to be asked for with space().
void TypesetText::append(QStringView text)
{
    m_current.append(text);
}

void TypesetText::append(QChar c)
{
    m_current.append(c);
}

void TypesetText::space()
{
    // The emptiness test comes first because back() needs a character to look at.
    if (!m_current.isEmpty() && !m_current.back().isSpace()) {
        m_current.append(QLatin1Char(' '));
    }
}

void TypesetText::endParagraph()
{
    // After simplified() the plain space is the only blank left, which the word loop below relies
    // on.
    const QString paragraph = m_current.simplified();
    m_current.clear();
    if (paragraph.isEmpty()) {
        return;
    }
    // A word holds a letter or a digit: a dash between blanks is none.
    bool inWord = false;
    // Set once the current word has been counted and cleared by the next space: "a - 3rd" adds 2,
    // since the dash holds no letter or digit and "3rd" counts at its first character only.
    bool counted = false;
    for (const QChar c : paragraph) {
        inWord = c != QLatin1Char(' ');
        if (!inWord) {
            counted = false;
        } else if (!counted && c.isLetterOrNumber()) {
            ++m_words;
            counted = true;
        }
    }
    // Words are counted above whatever is left of the limit; only storing stops. With 5 characters
    // left, a paragraph of 8 is cut to its first 5 and m_left becomes 0, never negative. A limit
    // of 0 keeps no paragraph at all.
    if (m_left > 0) {
        m_paragraphs.append(paragraph.left(m_left));
        m_left -= qMin(m_left, int(paragraph.size()));
    }
}

const QStringList &TypesetText::paragraphs() const
{
    return m_paragraphs;
}

// Text appended since the last endParagraph() is not included yet.
qint64 TypesetText::words() const
{
    return m_words;
}

// The plain-text reader's test: text in any 8-bit encoding holds no NUL byte and
// few control characters besides the blanks.
bool isBinaryData(const QByteArray &head)
{
    int controls = 0;
    for (const char c : head) {
        // Where char is signed, a byte above 0x7f would be negative and pass for a control
        // character without this cast.
        const uchar byte = uchar(c);
        if (byte == 0) {
            return true;
        }
        if (byte < 0x20 && !strchr("\t\n\v\f\r\x1b", c)) {
            ++controls;
        }
    }
    // More than one control character in 32 bytes makes the data binary: in 64 bytes 2 are
    // accepted and 3 are not. Empty data is not binary.
    return controls * 32 > head.size();
}

QString languageFromBabelName(QStringView name)
{
    static const QHash<QString, QString> tags = {
        {QStringLiteral("english"), QStringLiteral("en")},
        {QStringLiteral("american"), QStringLiteral("en-US")},
        {QStringLiteral("usenglish"), QStringLiteral("en-US")},
        {QStringLiteral("english_us"), QStringLiteral("en-US")},
        {QStringLiteral("british"), QStringLiteral("en-GB")},
        {QStringLiteral("ukenglish"), QStringLiteral("en-GB")},
        {QStringLiteral("english_uk"), QStringLiteral("en-GB")},
        {QStringLiteral("canadian"), QStringLiteral("en-CA")},
        {QStringLiteral("australian"), QStringLiteral("en-AU")},
        {QStringLiteral("german"), QStringLiteral("de")},
        {QStringLiteral("ngerman"), QStringLiteral("de")},
        {QStringLiteral("german-ch"), QStringLiteral("de-CH")},
        {QStringLiteral("swissgerman"), QStringLiteral("de-CH")},
        {QStringLiteral("nswissgerman"), QStringLiteral("de-CH")},
        {QStringLiteral("austrian"), QStringLiteral("de-AT")},
        {QStringLiteral("naustrian"), QStringLiteral("de-AT")},
        {QStringLiteral("french"), QStringLiteral("fr")},
        {QStringLiteral("francais"), QStringLiteral("fr")},
        {QStringLiteral("canadien"), QStringLiteral("fr-CA")},
        {QStringLiteral("spanish"), QStringLiteral("es")},
        {QStringLiteral("italian"), QStringLiteral("it")},
        {QStringLiteral("portuguese"), QStringLiteral("pt")},
        {QStringLiteral("portuges"), QStringLiteral("pt")},
        {QStringLiteral("brazilian"), QStringLiteral("pt-BR")},
        {QStringLiteral("brazil"), QStringLiteral("pt-BR")},
        {QStringLiteral("dutch"), QStringLiteral("nl")},
        {QStringLiteral("danish"), QStringLiteral("da")},
        {QStringLiteral("swedish"), QStringLiteral("sv")},
        {QStringLiteral("norsk"), QStringLiteral("nb")},
        {QStringLiteral("norwegian"), QStringLiteral("nb")},
        {QStringLiteral("nynorsk"), QStringLiteral("nn")},
        {QStringLiteral("finnish"), QStringLiteral("fi")},
        {QStringLiteral("icelandic"), QStringLiteral("is")},
        {QStringLiteral("polish"), QStringLiteral("pl")},
        {QStringLiteral("czech"), QStringLiteral("cs")},
        {QStringLiteral("slovak"), QStringLiteral("sk")},
        {QStringLiteral("slovene"), QStringLiteral("sl")},
        {QStringLiteral("slovenian"), QStringLiteral("sl")},
        {QStringLiteral("croatian"), QStringLiteral("hr")},
        {QStringLiteral("serbian"), QStringLiteral("sr")},
        {QStringLiteral("hungarian"), QStringLiteral("hu")},
        {QStringLiteral("magyar"), QStringLiteral("hu")},
        {QStringLiteral("romanian"), QStringLiteral("ro")},
        {QStringLiteral("bulgarian"), QStringLiteral("bg")},
        {QStringLiteral("russian"), QStringLiteral("ru")},
        {QStringLiteral("ukrainian"), QStringLiteral("uk")},
        {QStringLiteral("greek"), QStringLiteral("el")},
        {QStringLiteral("turkish"), QStringLiteral("tr")},
        {QStringLiteral("catalan"), QStringLiteral("ca")},
        {QStringLiteral("basque"), QStringLiteral("eu")},
        {QStringLiteral("galician"), QStringLiteral("gl")},
        {QStringLiteral("estonian"), QStringLiteral("et")},
        {QStringLiteral("latvian"), QStringLiteral("lv")},
        {QStringLiteral("lithuanian"), QStringLiteral("lt")},
        {QStringLiteral("hebrew"), QStringLiteral("he")},
        {QStringLiteral("arabic"), QStringLiteral("ar")},
        {QStringLiteral("japanese"), QStringLiteral("ja")},
        {QStringLiteral("chinese"), QStringLiteral("zh")},
        {QStringLiteral("korean"), QStringLiteral("ko")},
        {QStringLiteral("latin"), QStringLiteral("la")},
        {QStringLiteral("esperanto"), QStringLiteral("eo")},
        {QStringLiteral("welsh"), QStringLiteral("cy")},
        {QStringLiteral("irish"), QStringLiteral("ga")},
    };
    // Keys must be added in lower case, as the name is lowered before the lookup: " NGerman "
    // gives "de".
    return tags.value(name.trimmed().toString().toLower());
}

QString accented(QStringView base, char16_t accent)
{
    if (base.isEmpty()) {
        return QString();
    }
    QString letter = base.toString();
    // A dotless i or j carries accents in TeX ("\'{\i}"); Unicode puts them on the letter.
    if (letter == QChar(0x131)) {
        letter = QStringLiteral("i");
    }
    // Unicode puts a combining mark after its letter, hence index 1; any further characters of the
    // base follow unaccented. Form C then merges the pair where it can: "e" with U+0301 becomes
    // the single U+00E9.
    letter.insert(1, QChar(accent));
    return letter.normalized(QString::NormalizationForm_C);
}

QString simplifiedValue(const QString &text, int size)
{
    return text.simplified().left(size);
}

QString isoDate(const QString &text)
{
    static const char *const formats[] = {"yyyy-MM-dd",  "yyyy-M-d",    "yyyy/MM/dd", "MMMM d, yyyy", "MMMM d yyyy",
                                          "d MMMM yyyy", "MMM d, yyyy", "d MMM yyyy", "dd.MM.yyyy",   "MMMM yyyy",
                                          "MMM yyyy",    "yyyy-MM",     "yyyy"};
    // Month names in English whatever the reader's language: that of the documents.
    const QLocale c = QLocale::c();
    // "v1.2, 10 March 2024": the date comes last, and may hold a comma itself.
    const QStringList parts = text.left(200).split(QLatin1Char(','));
    // Drops leading comma-separated parts one at a time, longest candidate first. "March 10, 2024"
    // thus matches whole before its tail "2024" could pass as a bare year, while "v1.2, 10 March
    // 2024" fails whole and matches at the second part.
    for (int start = 0; start < parts.size(); ++start) {
        const QString candidate = parts.mid(start).join(QLatin1Char(',')).simplified();
        for (const char *format : formats) {
            const QDate date = c.toDate(candidate, QString::fromLatin1(format));
            if (date.isValid()) {
                // A format without a day or month leaves it at 1, so "March 2024" becomes
                // 2024-03-01.
                return date.toString(Qt::ISODate);
            }
        }
    }
    return QString();
}

QString generatorFromComment(QStringView comment)
{
    // Each alternative has its own group. The first two names end at a bracket, comma or
    // semicolon: "Generated by Tool 2.1 (beta)" gives "Tool 2.1".
    static const QRegularExpression maker(
        QStringLiteral("generated(?: automatically)? (?:by|with) ([^<(,;]+)|Generator: ([^<(,;]+)|"
                       "^\\W*(\\w+ \\d[\\w.]*) created this file"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = maker.match(comment.left(1024).toString());
    QString name;
    // At most one group took part in the match; the others, or all three without a match, read as
    // empty.
    for (int group = 1; group <= 3 && name.isEmpty(); ++group) {
        name = match.captured(group).trimmed();
    }
    while (name.endsWith(QLatin1Char('.')) || name.endsWith(QLatin1Char(':'))) {
        name.chop(1);
    }
    return name;
}
}
