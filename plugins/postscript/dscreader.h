#ifndef VELMORA_POSTSCRIPT_DSCREADER_H
#define VELMORA_POSTSCRIPT_DSCREADER_H

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace Velmora
{
// Bytes read from each end of the PostScript program.
constexpr int DscWindow = 16 * 1024;
// Characters kept of one comment's value.
constexpr int DscMaxValue = 4096;

/// What the structuring comments of a PostScript document say of it.
struct DscComments {
    bool isPostScript = false; // the program starts with "%!"
    QString title;
    QString creator;
    QString author; // "%%For"
    QDateTime creationDate; // invalid when absent or not understood
    int pages = -1; // -1 when absent
};

/**
 * Reads the header comments from @p head, the first bytes of the program, and
 * the trailer's from @p tail, its last bytes (empty when @p head holds the whole
 * program): a value deferred to the trailer with "(atend)" is taken from there.
 */
DscComments readDscComments(const QByteArray &head, const QByteArray &tail);

/// The date of a %%CreationDate value, in the spellings tools write; invalid otherwise.
QDateTime parseDscDate(const QString &value);
}

#endif
