#include "usermetadata/xattr_p.h"

#include <velmora/usermetadata.h>

namespace Velmora
{
class UserMetaDataPrivate
{
public:
    QString filePath;

    QString value(const QString &name) const
    {
        QString result;
        Xattr::readXattr(filePath, name, &result);
        return result;
    }

    // An empty value removes the attribute: an absent attribute and an empty
    // one read the same through the typed getters.
    UserMetaData::Status writeOrRemove(const QString &name, const QString &text) const
    {
        return text.isEmpty() ? remove(name) : write(name, text);
    }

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

UserMetaData::~UserMetaData() = default;

QString UserMetaData::filePath() const
{
    return d->filePath;
}

bool UserMetaData::isSupported() const
{
    int error = 0;
    const qint64 size = Xattr::readXattr(d->filePath, QStringLiteral("user.test"), nullptr, &error);
    return size >= 0 || !Xattr::isNotSupportedError(error);
}

QStringList UserMetaData::tags() const
{
    return d->value(tagsKey).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

UserMetaData::Status UserMetaData::setTags(const QStringList &tags)
{
    if (tags.isEmpty()) {
        return d->remove(tagsKey);
    }
    // Joined as they are: a list of one empty tag is written as an empty value.
    return d->write(tagsKey, tags.join(QLatin1Char(',')));
}

int UserMetaData::rating() const
{
    return d->value(ratingKey).toInt();
}

UserMetaData::Status UserMetaData::setRating(int rating)
{
    if (rating == 0) {
        return d->remove(ratingKey);
    }
    return d->write(ratingKey, QString::number(rating));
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
    if (originUrl.isEmpty()) {
        return d->remove(originUrlKey);
    }
    return d->write(originUrlKey, originUrl.toString());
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
    return Xattr::readXattr(d->filePath, userKey(key)) >= 0;
}

UserMetaData::Attributes UserMetaData::queryAttributes(Attributes attributes) const
{
    return Xattr::queryXattrs(d->filePath, attributes);
}
}
