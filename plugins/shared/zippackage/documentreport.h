#ifndef VELMORA_DOCUMENTREPORT_H
#define VELMORA_DOCUMENTREPORT_H

#include <velmora/extraction.h>

namespace Velmora
{
/**
 * What one document reports into an ExtractionResult, with the caller's flags
 * and the limits for text applied: metadata only with ExtractMetaData, text only
 * with ExtractPlainText, empty values dropped, and no more than a bounded amount
 * of text and of decompressed body input for the whole file.
 * Holds the result (not owned) for the duration of one extraction.
 */
class DocumentReport
{
public:
    /// Characters of text delivered for one file.
    static constexpr int TextLimit = 8 * 1024 * 1024;
    /// Decompressed body XML read for one file, over all its parts.
    static constexpr qint64 BodyInputLimit = 64 * 1024 * 1024;
    /// A metadata part larger than this is not a real one; what was read so far is used.
    static constexpr qint64 MetaDataLimit = 4 * 1024 * 1024;
    /// Characters kept of one metadata value; the rest is dropped.
    static constexpr int ValueLimit = 64 * 1024;
    /// Metadata values reported for one file; later ones are dropped.
    static constexpr int ValueCountLimit = 1024;

    explicit DocumentReport(ExtractionResult *result);

    bool wantsMetaData() const;
    /// True while text is asked for and neither limit is reached.
    bool wantsText() const;

    /// True while more metadata values would still be reported.
    bool wantsValues() const;
    /// Adds the trimmed text, cut to ValueLimit, unless it is empty.
    void addString(Property::Property property, const QString &value);
    /// Adds each keyword of a list written as one text ("alpha, beta; gamma"), the
    /// way photos and PDFs give them: one value per keyword.
    void addKeywords(const QString &value);
    /// Adds a non-negative integer written as text, as an int.
    void addCount(Property::Property property, const QString &value);
    /// Adds an ISO 8601 date-time, or failing that any date form the plug-in base can read.
    void addDate(Property::Property property, const QString &value);
    void addType(Type::Type type);

    /// Appends one trimmed, non-empty paragraph while the text limit allows.
    void paragraph(const QString &text);

    /// Characters of text that may still be delivered.
    int textLeft() const;

    /// What body parts may still decompress; each charges what it read with consumed().
    qint64 inputLeft() const;
    void consumed(qint64 bytes);

private:
    void addValue(Property::Property property, const QVariant &value);

    ExtractionResult *m_result;
    bool m_metaData;
    bool m_text;
    int m_textLeft = TextLimit;
    int m_valuesLeft = ValueCountLimit;
    qint64 m_inputLeft = BodyInputLimit;
};
}

#endif
