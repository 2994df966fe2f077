#ifndef VELMORA_WRITESTATUS_H
#define VELMORA_WRITESTATUS_H

/**
 * @file writestatus.h
 * WriteStatus, how a write went.
 */

#include <velmora/velmora_export.h>

#include <QSharedDataPointer>
#include <QString>

namespace Velmora
{
class WriteStatusPrivate;

/**
 * How one write went: a code for programs and, where the writer gave one, a
 * description for people. A default-constructed status is Ok. Implicitly
 * shared value; copies cost nothing.
 */
class VELMORA_EXPORT WriteStatus
{
public:
    /// What happened, for programs to act on; the values are fixed and never reused.
    enum Code {
        /// Everything asked for that the file can hold was written.
        Ok = 0,
        /// The writer reports no outcome (a plug-in that does not implement WriterStatusInterface).
        Unknown = 1,
        /// The file does not exist, or a directory on its path does not.
        FileNotFound = 2,
        /// No permission, or the file, its directory or its file system is read-only.
        PermissionDenied = 3,
        /// No writer serves the file's type, nothing given can be stored in it, or the file
        /// cannot be changed safely (several hard links, not a regular file).
        NotSupported = 4,
        /// The file is damaged or not of the type it was handed over as.
        InvalidFile = 5,
        /// No space left, a quota or a file size limit reached.
        NoSpace = 6,
        /// Any other failure: an input/output error, a helper program that crashed.
        Failed = 7,
    };

    /// Ok.
    WriteStatus();
    /// A status with @p code and, optionally, a @p message for people in the current language.
    explicit WriteStatus(Code code, const QString &message = QString());
    /// A copy sharing @p other's data.
    WriteStatus(const WriteStatus &other);
    /// Makes this status a copy of @p other.
    WriteStatus &operator=(const WriteStatus &other);
    ~WriteStatus();

    /// What happened.
    Code code() const;
    /// Whether the write succeeded (code() is Ok).
    bool isOk() const;
    /// Whether the write is known to have failed: neither Ok nor Unknown.
    bool isFailure() const;
    /// The writer's own description; empty when it gave none.
    QString message() const;
    /// message() when there is one, else a translated description of code(); empty for Ok.
    QString errorString() const;

    /// Same code and same message.
    bool operator==(const WriteStatus &other) const;
    /// Another code or another message.
    bool operator!=(const WriteStatus &other) const;

private:
    QSharedDataPointer<WriteStatusPrivate> d;
};
}

#endif
