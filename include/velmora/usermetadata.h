#ifndef VELMORA_USERMETADATA_H
#define VELMORA_USERMETADATA_H

/**
 * @file usermetadata.h
 * UserMetaData: tags, rating, comment and origin in a file's extended attributes.
 */

#include <velmora/velmora_export.h>

#include <QFlags>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

namespace Velmora
{
class UserMetaDataPrivate;

/**
 * Tags, rating, comment, download and e-mail origin, and free attributes of
 * one file, kept in the file's extended attributes under names beginning
 * with "user.".
 *
 * An object holds only the path it was given, as given: the path is neither
 * resolved nor checked. Every call goes straight to the operating system and
 * nothing is cached, so two objects for the same file see each other's
 * changes at once. Every call acts on the target of a symbolic link, removals
 * included.
 *
 * Getters answer with an empty string, an empty list, 0 or an empty URL when
 * the attribute is missing or cannot be read. Setters answer StatusOk when the
 * value was stored or removed (removing an attribute that is not there
 * succeeds), and otherwise say why not; a write the file system refuses leaves
 * the file as it was. Nothing is logged.
 *
 * Every setter takes an exclusive advisory lock (flock) on the file while it
 * writes, the lock the library's writers hold while they carry the attributes
 * over to a new version of the file and put it in place; so an attribute set
 * while a writer replaces the file is never lost. update() holds the lock
 * across several changes, addTag() and removeTag() across reading and writing
 * the tags. A file that cannot be opened for the lock (no read permission) is
 * changed without it; one that stays locked by another program for ten
 * seconds answers StatusLocked.
 *
 * A UserMetaData is a value owned by its caller. Distinct objects may be used
 * from distinct threads; one object is used by one thread at a time.
 */
class VELMORA_EXPORT UserMetaData
{
public:
    /// The result of every setter: StatusOk, or why the value could not be stored or removed.
    enum Status {
        StatusOk = 0,
        /// The file does not exist, or a directory on its path does not.
        StatusFileNotFound = 1,
        /// No permission to change the file's attributes, or a read-only file system.
        StatusPermissionDenied = 2,
        /// The file system does not support extended attributes.
        StatusNotSupported = 3,
        /// The value is too large for the file system, or no space is left for it.
        StatusNoSpace = 4,
        /// Any other failure.
        StatusOtherError = 5,
        /// The file stayed locked by another program changing it.
        StatusLocked = 6,
    };

    /// The attributes that queryAttributes() asks about and answers with.
    enum Attribute : quint32 {
        /// No attribute; as a query mask, asks whether the file has any extended attribute at all.
        NoAttributes = 0x00000000,
        TagsAttribute = 0x00000001, ///< "user.xdg.tags"
        RatingAttribute = 0x00000002, ///< "user.tirel.rating"
        CommentAttribute = 0x00000004, ///< "user.xdg.comment"
        OriginUrlAttribute = 0x00000008, ///< "user.xdg.origin.url"
        OriginEmailSubjectAttribute = 0x00000010, ///< "user.xdg.origin.email.subject"
        OriginEmailSenderAttribute = 0x00000020, ///< "user.xdg.origin.email.sender"
        OriginEmailMessageIdAttribute = 0x00000040, ///< "user.xdg.origin.email.message-id"
        /// Any "user." attribute outside the seven above.
        OtherAttributes = 0xFFFFFF80,
        AllAttributes = 0xFFFFFFFF,
    };
    /// A set of attributes, as queryAttributes() takes and answers it.
    Q_DECLARE_FLAGS(Attributes, Attribute)

    /// Stores @p filePath exactly as passed.
    UserMetaData(const QString &filePath);
    /// An object for the same path.
    UserMetaData(const UserMetaData &other);
    /// Takes the path of @p other.
    UserMetaData &operator=(const UserMetaData &other);
    virtual ~UserMetaData();

    /// A translated description of @p status, for a message to the user; empty for StatusOk.
    static QString statusText(Status status);

    /// The path given to the constructor.
    QString filePath() const;

    /**
     * Whether the file system holding the file supports extended attributes.
     * Only a definite "not supported" from the system answers false; a
     * missing file, for instance, answers true.
     */
    bool isSupported() const;

    /// The tags, stored joined with "," (no escaping); empty parts are dropped, parts are not trimmed.
    QStringList tags() const;
    /// An empty list removes the tags.
    Status setTags(const QStringList &tags);
    /**
     * Adds @p tag unless the file has it already, reading and writing the tags
     * under the file's lock, so that concurrent additions and removals (by
     * other threads or programs that lock the same way) lose nothing. An empty
     * tag, or one holding ",", is refused with StatusOtherError.
     */
    Status addTag(const QString &tag);
    /// Removes every occurrence of @p tag under the file's lock, as addTag() adds one; a tag the file lacks succeeds.
    Status removeTag(const QString &tag);

    /// The rating; 0 when there is none or its text is not a decimal integer.
    int rating() const;
    /// 0 removes the rating; any other value is stored as decimal text.
    Status setRating(int rating);

    /// The user's comment; empty when there is none.
    QString userComment() const;
    /// An empty comment removes it.
    Status setUserComment(const QString &userComment);

    /// The URL the file was downloaded from, parsed tolerantly; empty when there is none.
    QUrl originUrl() const;
    /// An empty URL removes it; otherwise its pretty-decoded text form is stored.
    Status setOriginUrl(const QUrl &originUrl);

    /// The subject of the e-mail the file came with; empty when there is none.
    QString originEmailSubject() const;
    /// An empty subject removes it.
    Status setOriginEmailSubject(const QString &originEmailSubject);

    /// The sender of the e-mail the file came with; empty when there is none.
    QString originEmailSender() const;
    /// An empty sender removes it.
    Status setOriginEmailSender(const QString &originEmailSender);

    /// The message identifier of the e-mail the file came with; empty when there is none.
    QString originEmailMessageId() const;
    /// An empty message identifier removes it.
    Status setOriginEmailMessageId(const QString &originEmailMessageId);

    /**
     * The value of the attribute named "user." followed by @p key, which is
     * appended unchanged (attribute("xdg.comment") reads the comment). Empty
     * when the attribute is missing. A value that holds a NUL byte is read up
     * to that byte.
     */
    QString attribute(const QString &key);
    /// Writes @p value under "user." + @p key, or removes that attribute when @p value is empty.
    Status setAttribute(const QString &key, const QString &value);
    /// Whether "user." + @p key exists, even with an empty value; false on any failure.
    bool hasAttribute(const QString &key);

    /**
     * Which of the attributes in @p attributes the file has. The answer holds
     * no bit outside the mask, with two exceptions that answer AllAttributes:
     * a mask of NoAttributes on a file that has any extended attribute at all,
     * and a list of names too large to be read.
     */
    Attributes queryAttributes(Attributes attributes) const;

    /**
     * Calls @p changes with this object while holding the file's lock once for
     * all of them: the setters it calls on this object do not lock again, and
     * nobody who locks the file sees the group half done. Answers what
     * @p changes answers, or StatusLocked without calling it. The changes
     * themselves are not undone when one of them fails.
     */
    Status update(const std::function<Status(UserMetaData &)> &changes);

private:
    std::unique_ptr<UserMetaDataPrivate> d;
};
}

Q_DECLARE_OPERATORS_FOR_FLAGS(Velmora::UserMetaData::Attributes)

#endif
