// The text of PowerPoint 97-2003 presentations, read from the records of the main
// stream: each an 8-byte header (version and instance, type, length) and its
// body; a container (version 0xF) holds records of its own. The text lies in
// text atoms, in the document's slide lists and in the slides' drawings.

#include "presentationtext_p.h"

#include <QVector>
#include <QtEndian>

namespace VelmoraOle
{
namespace
{
constexpr quint16 TextCharsAtom = 0x0fa0; // UTF-16LE
constexpr quint16 TextBytesAtom = 0x0fa8; // the low bytes of UTF-16 units
constexpr quint16 MainMaster = 0x03f8; // the masters' placeholder texts
constexpr quint16 Handout = 0x0fc9;
constexpr quint16 ContainerVersion = 0xf;
constexpr qint64 HeaderSize = 8;
// Deeper nesting is no presentation's; records beyond it are skipped.
constexpr int MaxDepth = 32;

QString atomText(quint16 type, const char *data, qint64 size)
{
    if (type == TextBytesAtom) {
        return QString::fromLatin1(data, int(size));
    }
    QString text(int(size / 2), Qt::Uninitialized);
    for (int i = 0; i < text.size(); ++i) {
        text[i] = QChar(qFromLittleEndian<quint16>(data + 2 * i));
    }
    return text;
}

class TextWriter
{
public:
    explicit TextWriter(int limit)
        : m_limit(limit)
    {
    }

    bool full() const
    {
        return m_text.size() >= m_limit;
    }

    // A text's paragraphs end with carriage returns, its line breaks are vertical tabs.
    void add(QString text)
    {
        // A lone asterisk holds the place of a field (slide number, date, footer).
        if (text == QLatin1String("*")) {
            return;
        }
        text.replace(QLatin1Char('\r'), QLatin1Char('\n')).replace(QChar(0x0b), QLatin1Char('\n'));
        m_text.append(text.left(m_limit - m_text.size()));
        if (!full()) {
            m_text.append(QLatin1Char('\n'));
        }
    }

    QString text() const
    {
        return m_text;
    }

private:
    const int m_limit;
    QString m_text;
};
}

bool readPresentationText(const QByteArray &stream, int limit, QString *text)
{
    TextWriter writer(limit);
    // The ends of the containers being read, innermost last.
    QVector<qint64> ends{stream.size()};
    qint64 at = 0;
    bool consistent = true;
    while (!ends.isEmpty() && !writer.full()) {
        if (at == ends.last()) {
            ends.removeLast();
            continue;
        }
        if (ends.last() - at < HeaderSize) {
            consistent = false;
            break;
        }
        const char *header = stream.constData() + at;
        const quint16 version = qFromLittleEndian<quint16>(header) & 0xf;
        const quint16 type = qFromLittleEndian<quint16>(header + 2);
        const qint64 length = qFromLittleEndian<quint32>(header + 4);
        const qint64 body = at + HeaderSize;
        if (length > ends.last() - body) {
            consistent = false;
            break;
        }
        at = body + length;
        if (version == ContainerVersion && type != MainMaster && type != Handout && ends.size() < MaxDepth) {
            at = body;
            ends.append(body + length);
        } else if (type == TextCharsAtom || type == TextBytesAtom) {
            writer.add(atomText(type, stream.constData() + body, length));
        }
    }
    *text = writer.text();
    return consistent;
}
}
