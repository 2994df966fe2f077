/*
 * Reads a whole stream into memory and turns it either into a list of paths or into a temporary
 * file that has a path. Both ways go through readAll on a raw descriptor, one without a size limit
 * and the other with one. Standard input is consumed to its end, so with a pipe only the first
 * reader in a run gets the data.
 */
#include "pathlists.h"
#include "filenames.h"
#include "fileproblems.h"

#include "translation_p.h"

#include <QFile>
#include <QTemporaryDir>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace
{
// Reads @p fd to its end, refusing more than @p maxBytes; false with errno set.
bool readAll(int fd, qint64 maxBytes, QByteArray *bytes, bool *tooLarge)
{
    *tooLarge = false;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal may interrupt the read before any data came; this is no error, so the read is
        // repeated.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        // Tested before appending, so the buffer never grows past the limit; exactly maxBytes is
        // still accepted. A negative limit turns the test off. This failure does not set errno, so
        // a caller with a limit must look at tooLarge first.
        if (maxBytes >= 0 && bytes->size() + got > maxBytes) {
            *tooLarge = true;
            return false;
        }
        bytes->append(buffer, int(got));
    }
}

bool readListBytes(const QString &listFile, QByteArray *bytes, QString *error)
{
    const bool standardInput = listFile == QLatin1String("-");
    const int fd =
        standardInput ? STDIN_FILENO : ::open(rawPath(listFile).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    bool tooLarge = false;
    const bool ok = fd >= 0 && readAll(fd, -1, bytes, &tooLarge);
    // Saved at once, because close() may overwrite errno.
    const int failure = errno;
    if (fd >= 0 && !standardInput) {
        ::close(fd);
    }
    if (!ok) {
        *error = systemErrorText(failure);
    }
    return ok;
}
}

bool readPathList(const QString &listFile, bool nulSeparated, QStringList *paths, QString *error)
{
    QByteArray bytes;
    if (!readListBytes(listFile, &bytes, error)) {
        return false;
    }
    const char separator = nulSeparated ? '\0' : '\n';
    // A final separator leaves an empty last piece, which is skipped: "a\n-\n" gives "a" and
    // "./-". Names are added to what paths already holds.
    for (const QByteArray &name : bytes.split(separator)) {
        // In a list, "-" is a file of that name, not standard input.
        if (name == "-") {
            paths->append(QStringLiteral("./-"));
        } else if (!name.isEmpty()) {
            paths->append(nameFromBytes(name));
        }
    }
    return true;
}

QString standardInputCopy(QString *error)
{
    // Static, so that the directory and the returned path outlast this call.
    static QTemporaryDir directory;
    QByteArray bytes;
    bool tooLarge = false;
    if (!readAll(STDIN_FILENO, maxStandardInputBytes, &bytes, &tooLarge)) {
        *error = tooLarge ? Velmora::i18n("Standard input holds more than %1 MiB; save it into a file first")
                                .subs(maxStandardInputBytes >> 20)
                                .toString()
                          : systemErrorText(errno);
        return QString();
    }
    // No suffix: the content alone settles the MIME type.
    QFile file(directory.filePath(QStringLiteral("standard-input")));
    // NewOnly refuses a file that already exists. The flush belongs to the check, as QFile buffers
    // writes and a full disk may show only there.
    if (!directory.isValid() || !file.open(QIODevice::WriteOnly | QIODevice::NewOnly)
        || file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        return QString();
    }
    return file.fileName();
}
