/*
 * Implements the value that tells how a write went: a code plus an optional message, held in a
 * shared private so that a copy only raises a reference count. Default-built statuses share one Ok
 * private, while a status built from a code gets its own. Stock text for a code is made on demand
 * by errorString() and never stored.
 */
#include <velmora/writestatus.h>

#include "pluginsupport/translation_p.h"

namespace Velmora
{
class WriteStatusPrivate : public QSharedData
{
public:
    WriteStatus::Code code = WriteStatus::Ok;
    QString message;
};

namespace
{
QString describe(WriteStatus::Code code)
{
    switch (code) {
    case WriteStatus::Ok:
        return QString();
    case WriteStatus::Unknown:
        return i18n("The writer did not tell whether the file was written").toString();
    case WriteStatus::FileNotFound:
        return i18n("No such file or directory").toString();
    case WriteStatus::PermissionDenied:
        return i18n("Permission denied").toString();
    case WriteStatus::NotSupported:
        return i18n("The file cannot be written: its type or the values given are not supported").toString();
    case WriteStatus::InvalidFile:
        return i18n("The file is damaged or not of the type it appears to be").toString();
    case WriteStatus::NoSpace:
        return i18n("No space left on the device, or a file size limit reached").toString();
    case WriteStatus::Failed:
        // Failed shares the generic text below with a value outside the enumeration.
        break;
    }
    return i18n("Writing failed").toString();
}

// One shared private for every Ok status: a writer reports it for every file.
QSharedDataPointer<WriteStatusPrivate> okPrivate()
{
    // The static pointer keeps a reference of its own, so the private stays when the last status
    // using it goes.
    static const QSharedDataPointer<WriteStatusPrivate> ok(new WriteStatusPrivate);
    return ok;
}
}

WriteStatus::WriteStatus()
    : d(okPrivate())
{
}

WriteStatus::WriteStatus(Code code, const QString &message)
    : d(new WriteStatusPrivate)
{
    d->code = code;
    d->message = message;
}

WriteStatus::WriteStatus(const WriteStatus &other) = default;
WriteStatus &WriteStatus::operator=(const WriteStatus &other) = default;
WriteStatus::~WriteStatus() = default;

WriteStatus::Code WriteStatus::code() const
{
    return d->code;
}

bool WriteStatus::isOk() const
{
    return d->code == Ok;
}

bool WriteStatus::isFailure() const
{
    // Unknown is neither success nor failure: isOk() and isFailure() are both false for it.
    return d->code != Ok && d->code != Unknown;
}

QString WriteStatus::message() const
{
    return d->message;
}

QString WriteStatus::errorString() const
{
    return d->message.isEmpty() ? describe(d->code) : d->message;
}

bool WriteStatus::operator==(const WriteStatus &other) const
{
    // Compares the stored message, not the shown one: Failed without a message differs from Failed
    // that carries the same words as the stock text.
    return d->code == other.d->code && d->message == other.d->message;
}

bool WriteStatus::operator!=(const WriteStatus &other) const
{
    return !(*this == other);
}
}
