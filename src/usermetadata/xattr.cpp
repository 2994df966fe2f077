/*
 * Reads, writes, lists and copies extended attributes on top of the platform calls. Values and
 * name lists are fetched in two steps, a size probe with a null buffer and then the fetch; as the
 * answer can grow in between, fetchGrowing() enlarges the buffer and asks again. Failures travel
 * through errno, which must be read before another call can change it. readXattr() and
 * queryXattrs() encode their arguments and hand a lambda to readValue() or queryNames(), whereas
 * copyXattrs() works on raw bytes through fetchAll().
 */
#include "usermetadata/xattr_p.h"

#include <QFile>

#include <cerrno>
#include <cstring>

namespace Velmora
{
namespace Xattr
{
namespace
{
// TooLarge is kept apart from Failed for queryNames(), which answers all attributes for the one
// and none for the other; fetchAll() fails on both.
enum class FetchOutcome {
    Fetched, // the buffer holds the whole answer
    Failed, // the platform call failed for a reason other than a small buffer
    TooLarge, // the answer outgrew every buffer offered
};

// Fetches into @p buffer, starting from its current size and doubling it
// while the answer has outgrown it since the probe. Bounded: past
// MaxBufferSize the fetch gives up rather than chase an answer forever.
FetchOutcome fetchGrowing(const Fetch &fetch, QByteArray &buffer, int *error)
{
    for (;;) {
        const qint64 got = fetch(buffer.data(), buffer.size());
        if (got >= 0) {
            // The answer may have shrunk since the probe; without the cut, bytes that were never
            // filled would remain at the end.
            buffer.truncate(int(qMin<qint64>(got, buffer.size())));
            return FetchOutcome::Fetched;
        }
        const int code = errno;
        *error = code;
        if (!isRangeError(code)) {
            return isTooBigError(code) ? FetchOutcome::TooLarge : FetchOutcome::Failed;
        }
        if (buffer.size() >= MaxBufferSize) {
            return FetchOutcome::TooLarge;
        }
        // A 100-byte buffer grows to 200, then 400, up to the limit. It must not start empty,
        // since doubling zero would never enlarge it; both callers return early on a size of 0.
        buffer.resize(int(qMin<qint64>(qint64(buffer.size()) * 2, MaxBufferSize)));
    }
}

// Probes the size, then fetches the whole answer into @p bytes. Answers the
// probe's size, or -1 with the system's error code in @p code.
qint64 fetchAll(const Fetch &fetch, QByteArray *bytes, int *code)
{
    const qint64 size = fetch(nullptr, 0);
    if (size < 0) {
        *code = errno;
        return size;
    }
    bytes->clear();
    // An empty value is a success and needs no second call.
    if (size == 0) {
        return 0;
    }
    if (size > MaxBufferSize) {
        *code = E2BIG;
        return -1;
    }
    QByteArray buffer(int(size), Qt::Uninitialized);
    if (fetchGrowing(fetch, buffer, code) != FetchOutcome::Fetched) {
        return -1;
    }
    *bytes = buffer;
    return size;
}

struct KeyBit {
    const char *name;
    UserMetaData::Attribute bit;
};

const KeyBit keyBits[] = {
    {Key::tags, UserMetaData::TagsAttribute},
    {Key::rating, UserMetaData::RatingAttribute},
    {Key::comment, UserMetaData::CommentAttribute},
    {Key::originUrl, UserMetaData::OriginUrlAttribute},
    {Key::originEmailSubject, UserMetaData::OriginEmailSubjectAttribute},
    {Key::originEmailSender, UserMetaData::OriginEmailSenderAttribute},
    {Key::originEmailMessageId, UserMetaData::OriginEmailMessageIdAttribute},
};
}

qint64 readValue(const Fetch &fetch, QString *value, int *error)
{
    int code = 0;
    qint64 size = 0;
    if (value) {
        value->clear();
        QByteArray bytes;
        // The byte array stays empty when fetchAll() fails, so the value is then the empty string.
        size = fetchAll(fetch, &bytes, &code);
        // Other programs may store a NUL-terminated text; the value ends there.
        *value = QString::fromUtf8(bytes.constData(), int(qstrnlen(bytes.constData(), uint(bytes.size()))));
    } else if ((size = fetch(nullptr, 0)) < 0) {
        code = errno;
    }
    if (error) {
        *error = code;
    }
    return size;
}

UserMetaData::Attributes attributeForName(const QByteArray &name)
{
    for (const KeyBit &key : keyBits) {
        if (name == key.name) {
            return key.bit;
        }
    }
    return UserMetaData::OtherAttributes;
}

UserMetaData::Attributes queryNames(const Fetch &fetch, UserMetaData::Attributes mask)
{
    const qint64 size = fetch(nullptr, 0);
    if (size == 0) {
        return UserMetaData::NoAttributes;
    }
    if (size < 0) {
        return isTooBigError(errno) ? UserMetaData::AllAttributes : UserMetaData::NoAttributes;
    }
    // With an empty mask the question is only whether there is any attribute, which the nonzero
    // probe has answered; no names are fetched.
    if (mask == UserMetaData::NoAttributes) {
        return UserMetaData::AllAttributes;
    }
    // A probe above the limit is cut to it; unless the list has shrunk meanwhile, the fetch finds
    // the buffer too small and ends as TooLarge.
    QByteArray buffer(int(qMin(size, MaxBufferSize)), Qt::Uninitialized);
    int code = 0;
    switch (fetchGrowing(fetch, buffer, &code)) {
    case FetchOutcome::Fetched:
        break;
    case FetchOutcome::Failed:
        return UserMetaData::NoAttributes;
    case FetchOutcome::TooLarge:
        // As for the probe: there are attributes, too many to be told apart.
        return UserMetaData::AllAttributes;
    }

    UserMetaData::Attributes found = UserMetaData::NoAttributes;
    const QList<QByteArray> names = buffer.split('\0');
    for (const QByteArray &name : names) {
        // The list ends in a NUL, so split() yields an empty last piece, which fails this test
        // just as names outside the user namespace do.
        if (!name.startsWith("user.")) {
            continue;
        }
        // Masking at each step lets the loop stop early: for a mask of tags and rating, a comment
        // adds nothing, and the second of the two found ends the search.
        found = (found | attributeForName(name)) & mask;
        if (found == mask) {
            return mask;
        }
    }
    return found;
}

qint64 readXattr(const QString &path, const QString &name, QString *value, int *error)
{
    // The encoded arrays must outlive the reads, as the lambda captures them by reference;
    // readValue() is done with it when it returns.
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray encodedName = name.toUtf8();
    return readValue(
        [&](char *buffer, qint64 size) {
            return platformGet(encodedPath, encodedName, buffer, size);
        },
        value, error);
}

// Stops without undoing: attributes set before a failure stay on the target.
bool copyXattrs(const QByteArray &from, int to, CopyFailure *failure)
{
    QByteArray names;
    int code = 0;
    const auto list = [&](char *buffer, qint64 size) { return platformListLink(from, buffer, size); };
    // The failure is filled before the error is judged, so it may hold a listing error even when
    // the answer is true; it counts only after false.
    if (fetchAll(list, &names, &code) < 0) {
        *failure = {CopyFailure::Listing, QByteArray(), code};
        return isNotSupportedError(code); // no attributes to copy
    }
    const QList<QByteArray> all = names.split('\0');
    for (const QByteArray &name : all) {
        if (name.isEmpty()) {
            continue;
        }
        QByteArray value;
        const auto get = [&](char *buffer, qint64 size) { return platformGetLink(from, name, buffer, size); };
        if (fetchAll(get, &value, &code) < 0) {
            if (isMissingError(code) || isSystemAttributeRefusal(name, code)) {
                continue;
            }
            *failure = {CopyFailure::Reading, name, code};
            return false;
        }
        if (platformSetOnFile(to, name, value) < 0) {
            code = errno;
            if (!isSystemAttributeRefusal(name, code)) {
                *failure = {CopyFailure::Writing, name, code};
                return false;
            }
        }
    }
    return true;
}

namespace
{
// A successful call need not reset errno, hence the explicit 0.
int withError(int result, int *error)
{
    // Read at once: freeing the encoded arguments may change errno.
    if (error)
        *error = result < 0 ? errno : 0;
    return result;
}
}

int writeXattr(const QString &path, const QString &name, const QString &value, int *error)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray encodedName = name.toUtf8();
    const QByteArray encodedValue = value.toUtf8();
    return withError(platformSet(encodedPath, encodedName, encodedValue), error);
}

int removeXattr(const QString &path, const QString &name, int *error)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray encodedName = name.toUtf8();
    return withError(platformRemove(encodedPath, encodedName), error);
}

UserMetaData::Status statusFor(int result, int error)
{
    return result >= 0 ? UserMetaData::StatusOk : statusForError(error);
}

UserMetaData::Attributes queryXattrs(const QString &path, UserMetaData::Attributes mask)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    return queryNames(
        [&](char *buffer, qint64 size) {
            return platformList(encodedPath, buffer, size);
        },
        mask);
}
}
}
