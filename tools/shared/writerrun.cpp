/*
 * Asks a list of writers which properties they can store, and runs them in turn on one file. A
 * writer's own status decides the outcome; the file's size and modification time, taken before the
 * first run, are compared only when no writer reported success or failure.
 */
#include "writerrun.h"
#include "messagecapture.h"

#include "translation_p.h"

#include <QDateTime>
#include <QFileInfo>

#include <algorithm>

using namespace Velmora;

namespace
{
struct FileState {
    qint64 size;
    QDateTime modified;
    bool operator==(const FileState &other) const
    {
        return size == other.size && modified == other.modified;
    }
};

FileState stateOf(const QString &path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}
}

bool writablePropertiesOf(const QList<Writer *> &writers, const QString &mimetype, QList<Property::Property> *writable)
{
    // One writer that knows the type is enough for true, even if the list stays empty.
    bool anyKnown = false;
    for (const Writer *writer : writers) {
        bool known = false;
        const QList<Property::Property> properties = writer->writableProperties(mimetype, &known);
        anyKnown = anyKnown || known;
        for (Property::Property property : properties) {
            // The list is not cleared first, so what the caller had in it stays and is sorted
            // along with the rest.
            if (!writable->contains(property)) {
                writable->append(property);
            }
        }
    }
    const QStringList order = PropertyInfo::allNames();
    std::sort(writable->begin(), writable->end(), [&order](Property::Property a, Property::Property b) {
        return order.indexOf(PropertyInfo(a).name()) < order.indexOf(PropertyInfo(b).name());
    });
    return anyKnown;
}

WriteStatus runWriters(const QList<Writer *> &writers, const WriteData &data, QStringList *messages)
{
    // Must be taken before the first write, or there is nothing to compare with.
    const FileState before = stateOf(data.inputUrl());
    bool reported = false;
    for (Writer *writer : writers) {
        const MessageCapture capture;
        writer->write(data);
        const WriteStatus status = writer->status();
        // Stops at once: later writers do not run, while messages of the earlier ones are already
        // in the caller's list.
        if (status.isFailure()) {
            return status;
        }
        *messages += capture.messages();
        reported = reported || status.isOk();
    }
    if (!reported && stateOf(data.inputUrl()) == before) {
        return WriteStatus(
            WriteStatus::Unknown,
            i18n("The file was not changed; it may be damaged or of a kind the writers cannot handle").toString());
    }
    return WriteStatus();
}
