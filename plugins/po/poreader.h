#ifndef VELMORA_POREADER_H
#define VELMORA_POREADER_H

#include <QByteArray>

namespace Velmora
{
/// What a catalogue may hold before it is refused unread.
struct PoLimits {
    /// Bytes of the whole catalogue.
    qint64 inputSize = 32 * 1024 * 1024;
    /// Entries, live and obsolete, header included.
    int entries = 1000000;
    /// Bytes of one line.
    int lineLength = 1024 * 1024;
    /// Strings that one keyword's text is continued over.
    int continuations = 65536;
    /// Plural forms of one entry: no language has more than a handful.
    int pluralForms = 64;
};

/// What readPoCatalogue() found.
struct PoCatalogue {
    enum Status {
        Read, ///< read, maybe with syntax errors
        TooLarge, ///< larger than the input size limit
        TooManyEntries,
        LineTooLong,
        TooManyContinuations,
        TooManyPluralForms,
    };
    Status status = Read;
    /// Live entries of every domain, the header entries left out.
    int total = 0;
    /// Of those, entries whose (first) translation is not empty and that are not fuzzy.
    int translated = 0;
    /// Entries marked fuzzy whose (first) translation is not empty.
    int fuzzy = 0;
    /// Syntax errors met; the entries they spoil are left out.
    int errors = 0;
    /// Whether the default domain has a live header entry.
    bool hasHeader = false;
    /// That entry's translation, escapes resolved, in the catalogue's charset.
    QByteArray header;
};

/**
 * Reads a gettext catalogue (PO or POT) as gettext's own reader does: entries
 * by domain and context, obsolete ("#~") entries apart, a later duplicate of
 * an entry dropped, an entry spoilt by a syntax error dropped and reading
 * resumed at the next keyword. One pass, no state outside the call: any
 * number of threads may read at once. Nothing is counted when a limit is
 * exceeded (see PoCatalogue::Status).
 */
PoCatalogue readPoCatalogue(const QByteArray &data, const PoLimits &limits = PoLimits());

/**
 * The value of the header line "NAME: value" (the first such line, the name
 * matched exactly), without the one space after the colon. Null when the
 * header has no such line.
 */
QByteArray poHeaderField(const QByteArray &header, const char *name);
}

#endif
