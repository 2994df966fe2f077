/*
 * Keeps tags, rating, comment, origin and free-form attributes of a file in its extended
 * attributes. Getters read from the file at each call and store nothing, so a failed read looks
 * like an absent value. Setters go through locked(), which takes the file's lock unless an outer
 * call on the same object already has it; that lets addTag() call setTags(), and update() run
 * several setters, under one lock. A change that reaches the file ends in the private write() or
 * remove(), whose system error becomes a Status.
 */
#include "pluginsupport/filelock_p.h"
#include "pluginsupport/translation_p.h"
#include "usermetadata/xattr_p.h"

#include <velmora/usermetadata.h>

#include <cerrno>

namespace Velmora
{
class UserMetaDataPrivate
{
public:
    QString filePath;
    // Set while update() holds the file's lock for this object.
    bool holdsLock = false;

    UserMetaDataPrivate() = default;
    // Copies the path only. The lock belongs to the original, so the copy starts with holdsLock
    // false and asks for a lock of its own.
    UserMetaDataPrivate(const UserMetaDataPrivate &other)
        : filePath(other.filePath)
    {
    }

    // Runs @p change under the file's lock, unless this object holds it already.
    // A lock that cannot be had because the file cannot be opened for it is no
    // reason to refuse a change the file system may allow.
    UserMetaData::Status locked(const std::function<UserMetaData::Status()> &change)
    {
        // A nested call, such as setTags() from addTag(), runs under the outer call's lock instead
        // of asking for a second one.
        if (holdsLock) {
            return change();
        }
        const FileLock lock(filePath);
        // Only a lock held elsewhere stops the change, which then does not run at all.
        if (!lock.isLocked() && lock.systemError() == EWOULDBLOCK) {
            return UserMetaData::StatusLocked;
        }
        // Stays false when the change goes on without a lock, so nested calls try for it again.
        holdsLock = lock.isLocked();
        const UserMetaData::Status status = change();
        holdsLock = false;
        return status;
    }

    QString value(const QString &name) const
    {
        QString result;
        Xattr::readXattr(filePath, name, &result);
        return result;
    }

    // An empty value removes the attribute: an absent attribute and an empty
    // one read the same through the typed getters.
    UserMetaData::Status writeOrRemove(const QString &name, const QString &text)
    {
        return locked([this, &name, &text] { return text.isEmpty() ? remove(name) : write(name, text); });
    }

    // Takes no lock itself; callers run it inside locked().
    UserMetaData::Status write(const QString &name, const QString &text) const
    {
        int error = 0;
        const int result = Xattr::writeXattr(filePath, name, text, &error);
        return Xattr::statusFor(result, error);
    }

    UserMetaData::Status remove(const QString &name) const
    {
        int error = 0;
        const int result = Xattr::removeXattr(filePath, name, &error);
        return Xattr::statusFor(result, error);
    }
};

namespace
{
// Not constexpr: clang does not take strlen in a constant expression.
const QLatin1String tagsKey(Xattr::Key::tags);
const QLatin1String ratingKey(Xattr::Key::rating);
const QLatin1String commentKey(Xattr::Key::comment);
const QLatin1String originUrlKey(Xattr::Key::originUrl);
const QLatin1String emailSubjectKey(Xattr::Key::originEmailSubject);
const QLatin1String emailSenderKey(Xattr::Key::originEmailSender);
const QLatin1String emailMessageIdKey(Xattr::Key::originEmailMessageId);

QString userKey(const QString &key)
{
    return QStringLiteral("user.") + key;
}
}

UserMetaData::UserMetaData(const QString &filePath)
    : d(std::make_unique<UserMetaDataPrivate>())
{
    d->filePath = filePath;
}

UserMetaData::UserMetaData(const UserMetaData &other)
    : d(std::make_unique<UserMetaDataPrivate>(*other.d))
{
}

UserMetaData &UserMetaData::operator=(const UserMetaData &other)
{
    d->filePath = other.d->filePath;
    return *this;
}

// Defaulted here, where UserMetaDataPrivate is complete, since unique_ptr needs the full type to
// delete it.
UserMetaData::~UserMetaData() = default;

QString UserMetaData::filePath() const
{
    return d->filePath;
}

bool UserMetaData::isSupported() const
{
    int error = 0;
    // The attribute need not exist: a missing one fails with another error than "not supported",
    // which counts as support. So does every other failure, for example a file that is not there.
    const qint64 size = Xattr::readXattr(d->filePath, QStringLiteral("user.test"), nullptr, &error);
    return size >= 0 || !Xattr::isNotSupportedError(error);
}

QStringList UserMetaData::tags() const
{
    // Empty parts are skipped, so a missing attribute gives an empty list and "a,,b" gives a and
    // b.
    return d->value(tagsKey).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

UserMetaData::Status UserMetaData::setTags(const QStringList &tags)
{
    return d->locked([this, &tags] {
        if (tags.isEmpty()) {
            return d->remove(tagsKey);
        }
        // Joined as they are: a list of one empty tag is written as an empty value.
        return d->write(tagsKey, tags.join(QLatin1Char(',')));
    });
}

UserMetaData::Status UserMetaData::addTag(const QString &tag)
{
    // A comma would split the tag in two when read back, and an empty tag would vanish.
    if (tag.isEmpty() || tag.contains(QLatin1Char(','))) {
        return StatusOtherError;
    }
    // Reading and writing back happen under one lock, so that a tag added in between by another
    // user of the same lock is not overwritten.
    return d->locked([this, &tag] {
        QStringList current = tags();
        if (current.contains(tag)) {
            return StatusOk;
        }
        current.append(tag);
        return setTags(current);
    });
}

UserMetaData::Status UserMetaData::removeTag(const QString &tag)
{
    return d->locked([this, &tag] {
        QStringList current = tags();
        // removeAll() also takes out repetitions: removing a from "a,b,a" leaves "b". Removing the
        // last tag hands setTags() an empty list, which deletes the attribute.
        if (current.removeAll(tag) == 0) {
            return StatusOk;
        }
        return setTags(current);
    });
}

int UserMetaData::rating() const
{
    // A missing or non-numeric value converts to 0, the same as no rating.
    return d->value(ratingKey).toInt();
}

UserMetaData::Status UserMetaData::setRating(int rating)
{
    return d->locked(
        [this, rating] { return rating == 0 ? d->remove(ratingKey) : d->write(ratingKey, QString::number(rating)); });
}

QString UserMetaData::userComment() const
{
    return d->value(commentKey);
}

UserMetaData::Status UserMetaData::setUserComment(const QString &userComment)
{
    return d->writeOrRemove(commentKey, userComment);
}

QUrl UserMetaData::originUrl() const
{
    return QUrl(d->value(originUrlKey), QUrl::TolerantMode);
}

UserMetaData::Status UserMetaData::setOriginUrl(const QUrl &originUrl)
{
    return d->locked([this, &originUrl] {
        return originUrl.isEmpty() ? d->remove(originUrlKey) : d->write(originUrlKey, originUrl.toString());
    });
}

QString UserMetaData::originEmailSubject() const
{
    return d->value(emailSubjectKey);
}

UserMetaData::Status UserMetaData::setOriginEmailSubject(const QString &originEmailSubject)
{
    return d->writeOrRemove(emailSubjectKey, originEmailSubject);
}

QString UserMetaData::originEmailSender() const
{
    return d->value(emailSenderKey);
}

UserMetaData::Status UserMetaData::setOriginEmailSender(const QString &originEmailSender)
{
    return d->writeOrRemove(emailSenderKey, originEmailSender);
}

QString UserMetaData::originEmailMessageId() const
{
    return d->value(emailMessageIdKey);
}

UserMetaData::Status UserMetaData::setOriginEmailMessageId(const QString &originEmailMessageId)
{
    return d->writeOrRemove(emailMessageIdKey, originEmailMessageId);
}

QString UserMetaData::attribute(const QString &key)
{
    return d->value(userKey(key));
}

UserMetaData::Status UserMetaData::setAttribute(const QString &key, const QString &value)
{
    return d->writeOrRemove(userKey(key), value);
}

bool UserMetaData::hasAttribute(const QString &key)
{
    // Only the size is asked for. An attribute with an empty value has size 0 and counts as
    // present, though attribute() returns an empty string for it as for a missing one.
    return Xattr::readXattr(d->filePath, userKey(key)) >= 0;
}

UserMetaData::Attributes UserMetaData::queryAttributes(Attributes attributes) const
{
    return Xattr::queryXattrs(d->filePath, attributes);
}

UserMetaData::Status UserMetaData::update(const std::function<Status(UserMetaData &)> &changes)
{
    // The callback gets this very object, so once the lock is held its setters do not ask for it
    // again. A copy made inside the callback does not share that.
    return d->locked([this, &changes] { return changes(*this); });
}

QString UserMetaData::statusText(Status status)
{
    switch (status) {
    case StatusOk:
        return QString();
    case StatusFileNotFound:
        return i18n("No such file or directory").toString();
    case StatusPermissionDenied:
        return i18n("Permission denied").toString();
    case StatusNotSupported:
        return i18n("The file system does not support extended attributes").toString();
    case StatusNoSpace:
        return i18n("The value is too large for the file system, or no space is left for it").toString();
    case StatusLocked:
        return i18n("The file stayed locked by another program").toString();
    case StatusOtherError:
        break;
    }
    return i18n("The user metadata could not be changed").toString();
}
}
