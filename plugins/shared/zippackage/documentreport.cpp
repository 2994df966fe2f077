/*
 * Filters and converts what a document's parser hands over before it reaches the ExtractionResult.
 * Metadata texts are trimmed or parsed and end in addValue(), which spends one count shared by all
 * properties; paragraphs spend a character budget, and body readers charge their bytes through
 * consumed(). The metadata flag is only reported by wantsMetaData(), not checked when a value is
 * added, so callers must ask first.
 */
#include "documentreport.h"

#include "isodatetime.h"

#include <QRegularExpression>

namespace Velmora
{
DocumentReport::DocumentReport(ExtractionResult *result)
    : m_result(result)
    , m_metaData(result->inputFlags() & ExtractionResult::ExtractMetaData)
    , m_text(result->inputFlags() & ExtractionResult::ExtractPlainText)
{
}

bool DocumentReport::wantsMetaData() const
{
    return m_metaData;
}

bool DocumentReport::wantsText() const
{
    return m_text && m_textLeft > 0 && m_inputLeft > 0;
}

bool DocumentReport::wantsValues() const
{
    return m_valuesLeft > 0;
}

void DocumentReport::addValue(Property::Property property, const QVariant &value)
{
    if (m_valuesLeft > 0) {
        --m_valuesLeft;
        m_result->add(property, value);
    }
}

void DocumentReport::addString(Property::Property property, const QString &value)
{
    // Cut before trimming, so leading blanks count towards ValueLimit.
    const QString trimmed = value.left(ValueLimit).trimmed();
    if (!trimmed.isEmpty()) {
        addValue(property, trimmed);
    }
}

void DocumentReport::addKeywords(const QString &value)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression separators(QStringLiteral("[,;]"));
    // Empty pieces, as in "alpha,,beta", are dropped by addString() and cost nothing of the value
    // count.
    const QStringList keywords = value.split(separators);
    for (const QString &keyword : keywords) {
        addString(Property::Keywords, keyword);
    }
}

void DocumentReport::addCount(Property::Property property, const QString &value)
{
    // " 12 " gives 12; "-1", "1.5" and numbers too large for an int are dropped.
    bool ok = false;
    const int count = value.trimmed().toInt(&ok);
    if (ok && count >= 0) {
        addValue(property, count);
    }
}

void DocumentReport::addDate(Property::Property property, const QString &value)
{
    const QString trimmed = value.left(ValueLimit).trimmed();
    QDateTime date = parseIsoDateTime(trimmed);
    if (!date.isValid() && !trimmed.isEmpty()) {
        date = ExtractorPlugin::dateTimeFromString(trimmed);
        // A day without a time of day is local midnight, as an ISO "2015-09-22" is,
        // whichever way it is spelt ("22.09.2015", "September 22, 2015").
        if (date.isValid() && !trimmed.contains(QLatin1Char(':'))) {
            date = QDateTime(date.date(), QTime(0, 0), Qt::LocalTime);
        }
    }
    if (date.isValid()) {
        addValue(property, date);
    }
}

void DocumentReport::addType(Type::Type type)
{
    m_result->addType(type);
}

void DocumentReport::paragraph(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || !wantsText()) {
        return;
    }
    // With 10 characters left, a paragraph of 25 delivers its first 10 and leaves 0, which turns
    // wantsText() false.
    m_result->append(trimmed.left(m_textLeft));
    m_textLeft -= qMin(m_textLeft, int(trimmed.size()));
}

int DocumentReport::textLeft() const
{
    return m_text ? m_textLeft : 0;
}

qint64 DocumentReport::inputLeft() const
{
    // consumed() does not clamp, so the balance can fall below zero; callers see 0 then.
    return qMax<qint64>(0, m_inputLeft);
}

void DocumentReport::consumed(qint64 bytes)
{
    m_inputLeft -= bytes;
}
}
