#include "dscreader.h"

#include <QList>
#include <QLocale>
#include <QRegularExpression>

namespace Velmora
{
namespace
{
// A PostScript string "(...)" as text: escapes resolved, the parentheses dropped.
QString postScriptString(const QByteArray &value)
{
    if (!value.startsWith('(') || !value.endsWith(')') || value.size() < 2) {
        return QString::fromLatin1(value);
    }
    QByteArray text;
    for (int at = 1; at < value.size() - 1; ++at) {
        char c = value.at(at);
        if (c == '\\' && at + 1 < value.size() - 1) {
            c = value.at(++at);
            if (c >= '0' && c <= '7') {
                int code = 0;
                for (int digits = 0; digits < 3 && at < value.size() - 1 && value.at(at) >= '0' && value.at(at) <= '7';
                     ++digits, ++at) {
                    code = code * 8 + (value.at(at) - '0');
                }
                --at;
                c = char(code & 0xff);
            } else if (c == 'n') {
                c = '\n';
            }
        }
        text.append(c);
    }
    return QString::fromLatin1(text);
}

// Text in comments is mostly UTF-8 today, Latin-1 in older files.
QString decoded(const QByteArray &bytes)
{
    const QString utf8 = QString::fromUtf8(bytes);
    return utf8.contains(QChar::ReplacementCharacter) ? QString::fromLatin1(bytes) : utf8;
}

QString commentValue(const QByteArray &line, int keyLength)
{
    const QByteArray raw = line.mid(keyLength).trimmed().left(DscMaxValue);
    const QString value = raw.startsWith('(') ? postScriptString(raw) : decoded(raw);
    return value.trimmed();
}

// Applies one comment line to @p comments; @p inTrailer: only values deferred there count.
void applyComment(const QByteArray &line, bool inTrailer, DscComments *comments)
{
    struct Key {
        const char *name;
        QString DscComments::*field;
    };
    static const Key textKeys[] = {
        {"%%Title:", &DscComments::title},
        {"%%Creator:", &DscComments::creator},
        {"%%For:", &DscComments::author},
    };
    for (const Key &key : textKeys) {
        if (line.startsWith(key.name)) {
            const QString value = commentValue(line, int(qstrlen(key.name)));
            if (value != QLatin1String("(atend)") && (comments->*key.field).isEmpty()) {
                comments->*key.field = value;
            }
            return;
        }
    }
    if (line.startsWith("%%Pages:")) {
        bool ok = false;
        const int pages = line.mid(8).trimmed().split(' ').value(0).toInt(&ok);
        if (ok && pages >= 0 && (inTrailer || comments->pages < 0)) {
            comments->pages = pages;
        }
    } else if (line.startsWith("%%CreationDate:") && !comments->creationDate.isValid()) {
        comments->creationDate = parseDscDate(commentValue(line, 15));
    }
}

QList<QByteArray> lines(const QByteArray &bytes)
{
    QByteArray normalised = bytes;
    normalised.replace('\r', '\n');
    return normalised.split('\n');
}
}

DscComments readDscComments(const QByteArray &head, const QByteArray &tail)
{
    DscComments comments;
    comments.isPostScript = head.startsWith("%!");
    if (!comments.isPostScript) {
        return comments;
    }
    // The header ends at %%EndComments, or at the first line that is no comment.
    const QList<QByteArray> headLines = lines(head);
    for (int index = 1; index < headLines.size(); ++index) {
        const QByteArray &line = headLines.at(index);
        if (line.startsWith("%%EndComments") || (!line.isEmpty() && !line.startsWith('%'))) {
            break;
        }
        applyComment(line, false, &comments);
    }
    // The trailer's %%Pages is the count a program that defers it writes at the end.
    bool inTrailer = false;
    for (const QByteArray &line : lines(tail.isEmpty() ? head : tail)) {
        if (line.startsWith("%%Trailer")) {
            inTrailer = true;
        } else if (inTrailer && line.startsWith("%%")) {
            applyComment(line, true, &comments);
        }
    }
    return comments;
}

QDateTime parseDscDate(const QString &value)
{
    // PDF-style "D:20200102030405+01'00'" (Ghostscript), with or without the prefix and zone.
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression pdfStyle(
        QStringLiteral("^(?:D:)?(\\d{4})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(\\d{2})(?:(Z)|([+-])(\\d{2})'?(\\d{2})'?)?"));
    const QRegularExpressionMatch pdf = pdfStyle.match(value);
    if (pdf.hasMatch()) {
        const QDate date(pdf.captured(1).toInt(), pdf.captured(2).toInt(), pdf.captured(3).toInt());
        const QTime time(pdf.captured(4).toInt(), pdf.captured(5).toInt(), pdf.captured(6).toInt());
        if (!pdf.captured(7).isEmpty()) {
            return QDateTime(date, time, Qt::UTC);
        }
        if (!pdf.captured(8).isEmpty()) {
            const int offset = (pdf.captured(9).toInt() * 60 + pdf.captured(10).toInt()) * 60;
            return QDateTime(date, time, Qt::OffsetFromUTC, pdf.captured(8) == QLatin1String("-") ? -offset : offset);
        }
        return QDateTime(date, time, Qt::LocalTime);
    }
    const QDateTime iso = QDateTime::fromString(value, Qt::ISODate);
    if (iso.isValid()) {
        return iso;
    }
    // The C library's ctime() spelling, as groff and dvips write it: "Thu Jan  2 00:00:00 2020".
    const QString simplified = value.simplified();
    const QDateTime ctime = QLocale::c().toDateTime(simplified, QStringLiteral("ddd MMM d HH:mm:ss yyyy"));
    return ctime.isValid() ? ctime : QDateTime();
}
}
