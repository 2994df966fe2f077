// What the typesetting-source readers give: the document's metadata and its text
// without markup, gathered in one bounded pass.

#ifndef VELMORA_TYPESETDOCUMENT_H
#define VELMORA_TYPESETDOCUMENT_H

#include <QString>
#include <QStringList>
#include <QStringView>

namespace Velmora
{
struct TypesetLimits {
    /// Characters of text kept; the rest of the document is only counted.
    int textSize = 8 * 1024 * 1024;
    /// Characters kept of one metadata value, and read of one captured argument.
    int valueSize = 64 * 1024;
    /// Groups, blocks or insets nested deeper than this lose their meaning (their
    /// text is still read); real documents nest a few levels deep.
    int depth = 64;
};

/**
 * The text of a document, paragraph by paragraph: every word is counted, the
 * paragraphs are kept up to a number of characters.
 */
class TypesetText
{
public:
    explicit TypesetText(int limit);

    void append(QStringView text);
    void append(QChar c);
    /// A word break: a blank unless the text already ends in one.
    void space();
    /// Ends the paragraph being written; an empty one is dropped.
    void endParagraph();

    const QStringList &paragraphs() const;
    qint64 words() const;

private:
    QString m_current;
    QStringList m_paragraphs;
    qint64 m_words = 0;
    int m_left;
};

struct TypesetDocument {
    enum Status {
        Read,
        NotThisFormat, ///< binary data, or text without the format's marks
    };
    Status status = Read;
    QString title;
    QString subject;
    QString description;
    QString publisher;
    QString generator;
    QString copyright;
    QString language;
    QString date; ///< as the document writes it
    QStringList authors;
    QStringList keywords;
    QStringList paragraphs;
    qint64 words = 0;
};

/// Whether @p head holds bytes no text has (a NUL, or many control characters).
bool looksBinary(const QByteArray &head);

/// The language tag ("de", "en-GB") of a language as babel, polyglossia and LyX name it ("ngerman"); empty when unknown.
QString languageFromBabelName(QStringView name);

/// @p base with the combining mark @p accent (U+0300...), composed where Unicode has the letter.
QString accented(QStringView base, char16_t accent);

/// Text with its runs of blanks (line ends included) made single spaces, trimmed, cut to @p size characters.
QString simplifiedValue(const QString &text, int size);

/// A date as documents write it ("2024-03-10", "March 10, 2024", "10 March 2024", "March 2024") in ISO form; empty when none.
QString isoDate(const QString &text);

TypesetDocument readTroff(const QString &source, const TypesetLimits &limits = TypesetLimits());
}

#endif
