// A small, bounded reader of RTF documents: the \info group and the text.

#ifndef VELMORA_RTFREADER_H
#define VELMORA_RTFREADER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace Velmora
{
struct RtfLimits {
    /// Characters kept of one \info value.
    int valueSize = 64 * 1024;
    /// Characters of text kept; the rest of the document is only scanned.
    int textSize = 8 * 1024 * 1024;
    /// Groups deeper than this are skipped with their content (real documents
    /// nest a few dozen deep).
    int depth = 512;
};

struct RtfDocument {
    enum Status {
        Read,
        NotRtf, ///< the data does not open with "{\rtf"
    };
    Status status = NotRtf;
    QString title;
    QString subject;
    QString author;
    QString keywords;
    QString comment;
    QString company;
    QString generator;
    QDateTime created; ///< invalid when the document records none
    int pages = -1; ///< -1: not recorded
    int words = -1;
    QString text; ///< paragraphs separated by newlines
};

/**
 * Reads @p data in one pass, in time linear in its size, within @p limits.
 * Text is decoded from \uN escapes and, for \'hh bytes, from the document's
 * ANSI code page.
 */
RtfDocument readRtf(const QByteArray &data, const RtfLimits &limits = RtfLimits());
}

#endif
