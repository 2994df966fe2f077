#ifndef VELMORA_XATTR_P_H
#define VELMORA_XATTR_P_H

#include <velmora/usermetadata.h>

#include <QByteArray>
#include <QString>

#include <functional>

// The extended-attribute layer beneath UserMetaData: paths go to the system
// in the file-name encoding, attribute names and values as UTF-8. Every call
// follows symbolic links, removals included: a value set through a link can
// be removed through it.
namespace Velmora
{
namespace Xattr
{
// The full attribute names of the typed user metadata, spelled only here.
namespace Key
{
constexpr char tags[] = "user.xdg.tags";
constexpr char rating[] = "user.tirel.rating";
constexpr char comment[] = "user.xdg.comment";
constexpr char originUrl[] = "user.xdg.origin.url";
constexpr char originEmailSubject[] = "user.xdg.origin.email.subject";
constexpr char originEmailSender[] = "user.xdg.origin.email.sender";
constexpr char originEmailMessageId[] = "user.xdg.origin.email.message-id";
}

// One platform call that fills @p buffer of @p size bytes (a size probe when
// @p buffer is null), answering the byte count, or -1 with errno set.
using Fetch = std::function<qint64(char *buffer, qint64 size)>;

// Doubling stops here. No file system holds values or name lists this large
// (Linux refuses anything past 64 KiB), so reaching it means the answer keeps
// growing faster than it can be fetched, and the read gives up.
constexpr qint64 MaxBufferSize = qint64(16) * 1024 * 1024;

// Reads the attribute @p name of @p path. Answers the size probe's result:
// the value's size in bytes, or a negative number when the attribute cannot
// be read (with the system's error code in @p error when given). When
// @p value is given it receives the value, decoded as UTF-8 up to the first
// NUL byte, or the empty string on failure.
qint64 readXattr(const QString &path, const QString &name, QString *value = nullptr, int *error = nullptr);

// Writes @p value as its UTF-8 bytes without a terminating NUL. Answers the
// platform call's result, with the system's error code in @p error when given.
int writeXattr(const QString &path, const QString &name, const QString &value, int *error = nullptr);

// Removes @p name from @p path (the target of a link). Answers as writeXattr().
int removeXattr(const QString &path, const QString &name, int *error = nullptr);

// The setters' answer for a platform call's @p result and @p error: removing an
// attribute that is not there succeeds.
UserMetaData::Status statusFor(int result, int error);

// Which of the attributes in @p mask the file has (see UserMetaData::queryAttributes).
UserMetaData::Attributes queryXattrs(const QString &path, UserMetaData::Attributes mask);

// Where copyXattrs() stopped.
struct CopyFailure {
    enum Step {
        Listing, // listing the source's attributes
        Reading, // reading the value of name
        Writing, // setting name on the target
    };
    Step step = Listing;
    QByteArray name;
    int error = 0; // the system's error code
};

// Copies every extended attribute of the file at @p from onto the open file @p to,
// bytes as they are: ACLs, user metadata and whatever else it holds. A symbolic
// link at @p from is not followed. A file system without attributes has none to
// copy, an attribute removed meanwhile is passed over, and so is one the system
// keeps for itself (SELinux labels, trusted.*) that the caller may not read or
// set: the system labels the new file itself, and losing those loses none of the
// user's data. False, with @p failure filled, at the first other failure.
bool copyXattrs(const QByteArray &from, int to, CopyFailure *failure);

// The algorithms of readXattr() and queryXattrs() on any source of bytes, so
// that the races between the size probe and the fetch can be staged.
qint64 readValue(const Fetch &fetch, QString *value, int *error = nullptr);
UserMetaData::Attributes queryNames(const Fetch &fetch, UserMetaData::Attributes mask);

// The query bit of one full attribute name beginning with "user.".
UserMetaData::Attributes attributeForName(const QByteArray &name);

// The platform calls on encoded arguments; errors come back through errno.
qint64 platformGet(const QByteArray &path, const QByteArray &name, char *buffer, qint64 size);
int platformSet(const QByteArray &path, const QByteArray &name, const QByteArray &value);
int platformRemove(const QByteArray &path, const QByteArray &name);
qint64 platformList(const QByteArray &path, char *buffer, qint64 size);
// The same on the link itself rather than on what it points to, and on an open file.
qint64 platformGetLink(const QByteArray &path, const QByteArray &name, char *buffer, qint64 size);
qint64 platformListLink(const QByteArray &path, char *buffer, qint64 size);
int platformSetOnFile(int fd, const QByteArray &name, const QByteArray &value);
// Whether @p error is the system's code for an attribute that is not there.
bool isMissingError(int error);
// Whether reading or setting @p name failed with @p error only because the system
// keeps the attribute for itself.
bool isSystemAttributeRefusal(const QByteArray &name, int error);
// Whether @p error is the system's code for a file system without extended attributes.
bool isNotSupportedError(int error);
// Whether @p error is the system's code for a buffer that is too small.
bool isRangeError(int error);
// Whether @p error is the system's code for a name list too large to be fetched.
bool isTooBigError(int error);
// The setter status for the system's error code @p error of a failed write or removal.
UserMetaData::Status statusForError(int error);
}
}

#endif
