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
        buffer.resize(int(qMin<qint64>(qint64(buffer.size()) * 2, MaxBufferSize)));
    }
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
    const qint64 size = fetch(nullptr, 0);
    if (size < 0) {
        code = errno;
    }
    if (error) {
        *error = code;
    }
    if (!value) {
        return size;
    }
    value->clear();
    if (size <= 0) {
        return size;
    }
    if (size > MaxBufferSize) {
        if (error) {
            *error = E2BIG;
        }
        return -1;
    }
    QByteArray buffer(int(size), Qt::Uninitialized);
    const FetchOutcome outcome = fetchGrowing(fetch, buffer, &code);
    if (outcome != FetchOutcome::Fetched) {
        if (error) {
            *error = code;
        }
        return -1;
    }
    // Other programs may store a NUL-terminated text; the value ends there.
    *value = QString::fromUtf8(buffer.constData(), int(qstrnlen(buffer.constData(), uint(buffer.size()))));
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
    if (mask == UserMetaData::NoAttributes) {
        return UserMetaData::AllAttributes;
    }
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
        if (!name.startsWith("user.")) {
            continue;
        }
        found = (found | attributeForName(name)) & mask;
        if (found == mask) {
            return mask;
        }
    }
    return found;
}

qint64 readXattr(const QString &path, const QString &name, QString *value, int *error)
{
    const QByteArray encodedPath = QFile::encodeName(path);
    const QByteArray encodedName = name.toUtf8();
    return readValue(
        [&](char *buffer, qint64 size) {
            return platformGet(encodedPath, encodedName, buffer, size);
        },
        value, error);
}

namespace
{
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
