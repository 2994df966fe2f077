/*
 * Carries file names between raw bytes, Qt text and printed form without losing bytes. A name that
 * survives decoding and encoding is used as plain text. Another is shown with escapes, and its
 * bytes go into a process-wide table that rawPath() consults later, so the name must pass through
 * nameFromBytes() first. For opening files, openablePath() gives such a name a symbolic link that
 * Qt can spell.
 */
#include "filenames.h"

#include <QAtomicInt>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <unistd.h>

namespace
{
// Arguments whose bytes text cannot hold, by their shown form.
QHash<QString, QByteArray> &rawArguments()
{
    // Has no lock: filling it must be over before several threads call rawPath().
    static QHash<QString, QByteArray> arguments;
    return arguments;
}

bool keepsBytes(const QByteArray &raw, QString *decoded)
{
    *decoded = QFile::decodeName(raw);
    // Decoding replaces bytes it cannot read, so only a round trip that gives the same bytes
    // proves that nothing was lost.
    return QFile::encodeName(*decoded) == raw;
}

// The length of the valid UTF-8 sequence at @p i, or 0 when the byte there starts none.
int utf8SequenceLength(const QByteArray &bytes, int i)
{
    const auto byte = [&bytes](int at) { return uchar(bytes.at(at)); };
    const uchar lead = byte(i);
    int length = 0;
    uint codePoint = 0;
    if (lead < 0x80) {
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        codePoint = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        codePoint = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        codePoint = lead & 0x07;
    } else {
        return 0;
    }
    // The sequence is cut off by the end of the name.
    if (i + length > bytes.size()) {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: for C3 A9 the lead gives 3, and 3 * 64 + 0x29 is
        // 0xE9.
        codePoint = (codePoint << 6) | (byte(i + k) & 0x3F);
    }
    // Overlong forms, surrogates and values beyond Unicode are not valid UTF-8.
    const uint smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    // The table is indexed by length: E0 80 80 decodes to 0, below the 0x800 that three bytes must
    // reach, and is refused.
    if (codePoint < smallest[length] || (codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
        return 0;
    }
    return length;
}
}

QString nameFromBytes(const QByteArray &raw)
{
    QString decoded;
    if (keepsBytes(raw, &decoded)) {
        return decoded;
    }
    const QString shown = shownName(raw);
    rawArguments().insert(shown, raw);
    return shown;
}

QStringList programArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.append(nameFromBytes(QByteArray(argv[i])));
    }
    return arguments;
}

QByteArray rawPath(const QString &path)
{
    const auto it = rawArguments().constFind(path);
    // A path that was not remembered kept its bytes when decoded, so encoding it is enough.
    return it != rawArguments().constEnd() ? it.value() : QFile::encodeName(path);
}

QString shownName(const QByteArray &raw)
{
    QString shown;
    for (int i = 0; i < raw.size();) {
        const int length = utf8SequenceLength(raw, i);
        if (length == 0) {
            shown += QLatin1String("\\x")
                + QString::number(uchar(raw.at(i)), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            // Skips just the bad byte, so a valid sequence right after it is still shown as text.
            ++i;
            continue;
        }
        // Doubling keeps the form reversible: a name with a literal \xFF prints as \\xFF, apart
        // from the byte FF, which prints as \xFF.
        if (raw.at(i) == '\\') {
            shown += QLatin1String("\\\\");
        } else {
            shown += QString::fromUtf8(raw.constData() + i, length);
        }
        i += length;
    }
    return shown;
}

QString openablePath(const QByteArray &raw)
{
    QString decoded;
    if (keepsBytes(raw, &decoded)) {
        return decoded;
    }
    // Made on first use (thread-safe); removed with the links it holds at exit.
    static QTemporaryDir aliases;
    // Atomic, so threads asking at the same time get different link names.
    static QAtomicInt counter;
    if (!aliases.isValid()) {
        return QString();
    }
    // The suffix keeps the MIME type that the name gives.
    const int slash = raw.lastIndexOf('/');
    const int dot = raw.lastIndexOf('.');
    // A dot before the last slash belongs to a directory: in "a.d/name" the dot is at 1 and the
    // slash at 3, so there is no suffix.
    QByteArray suffix = dot > slash ? raw.mid(dot) : QByteArray();
    QString decodedSuffix;
    if (!keepsBytes(suffix, &decodedSuffix)) {
        decodedSuffix.clear();
    }
    const QString alias = aliases.filePath(QString::number(counter.fetchAndAddRelaxed(1)) + decodedSuffix);
    QByteArray target = raw;
    // A relative link target would be resolved from the temporary directory, not from the working
    // directory, so it is made absolute.
    if (!target.startsWith('/')) {
        char *cwd = getcwd(nullptr, 0);
        target.prepend(QByteArray(cwd ? cwd : ".") + '/');
        free(cwd);
    }
    // symlink() does not look at the target, so a missing file still gets an alias and the failure
    // shows when it is opened.
    if (symlink(target.constData(), QFile::encodeName(alias).constData()) != 0) {
        return QString();
    }
    return alias;
}
