#include "isodatetime.h"

#include <QRegularExpression>

namespace Velmora
{
QDateTime parseIsoDateTime(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Qt reads full dates and date-times; the reduced forms are matched here.
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression reduced(QStringLiteral("^(\\d{4})(?:-(\\d{2}))?$"));
    const QRegularExpressionMatch match = reduced.match(trimmed);
    if (match.hasMatch()) {
        const int month = match.capturedView(2).isEmpty() ? 1 : match.capturedView(2).toInt();
        const QDate date(match.capturedView(1).toInt(), month, 1);
        return date.isValid() ? QDateTime(date, QTime(0, 0), Qt::LocalTime) : QDateTime();
    }
    if (trimmed.size() < 10) {
        return QDateTime();
    }
    return QDateTime::fromString(trimmed, Qt::ISODate);
}
}
