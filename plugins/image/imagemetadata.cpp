// Setting up exiv2 for both image plug-ins, the guards a file passes before exiv2
// parses it, and the extraction that puts reading and reporting together.

#include "imagemetadata_p.h"

#include "logging_p.h"

#include <QFileInfo>

#include <climits>
#include <mutex>

namespace Velmora
{
namespace ImageMetadataReading
{
namespace
{
// exiv2 writes every oddity of a damaged file to standard error; here those
// notes are debug messages, shown only when the logging rules ask for them.
void exiv2Message(int level, const char *message)
{
    Q_UNUSED(level)
    qCDebug(VELMORA_LOG) << "exiv2:" << QString::fromLocal8Bit(message).trimmed();
}

// The XMP toolkit keeps the namespaces it has met in one process-wide table;
// given a lock it guards that table, so that files are parsed on several
// threads at once.
std::mutex xmpMutex;

void lockXmp(void *data, bool lock)
{
    auto *mutex = static_cast<std::mutex *>(data);
    if (lock) {
        mutex->lock();
    } else {
        mutex->unlock();
    }
}
}

void initializeExiv2()
{
    // Once per copy of this code (each image plug-in links its own). The library
    // never runs two plug-in constructors at once, and a later call from the other
    // plug-in finds exiv2 set up and changes nothing that a parsing thread reads.
    static std::once_flag once;
    std::call_once(once, [] {
        try {
            Exiv2::XmpParser::initialize(lockXmp, &xmpMutex);
            // A host application that set up exiv2's logging itself keeps its own.
            if (Exiv2::LogMsg::handler() == Exiv2::LogMsg::defaultHandler) {
                Exiv2::LogMsg::setHandler(exiv2Message);
            }
#ifdef EXV_ENABLE_BMFF
            Exiv2::enableBMFF(true);
#endif
        } catch (...) {
        }
    });
}

bool xmpWithinLimits(const char *data, size_t size)
{
    static const QByteArrayList starts = {QByteArrayLiteral("<x:xmpmeta"), QByteArrayLiteral("<rdf:RDF"), QByteArrayLiteral("<x:xapmeta")};
    const QByteArray bytes = QByteArray::fromRawData(data, int(qMin<size_t>(size, INT_MAX)));
    for (const QByteArray &start : starts) {
        int packets = 0;
        for (int at = bytes.indexOf(start); at >= 0; at = bytes.indexOf(start, at + 1)) {
            if (++packets > MaxXmpPackets || !xmlWithinLimits(bytes, at)) {
                return false;
            }
        }
    }
    return true;
}

bool xmlWithinLimits(const QByteArray &bytes, int from)
{
    int depth = 0;
    const int end = int(qMin<qint64>(bytes.size(), qint64(from) + MaxXmpScan));
    for (int at = bytes.indexOf('<', from); at >= 0 && at + 1 < end; at = bytes.indexOf('<', at + 1)) {
        const char next = bytes.at(at + 1);
        if (next == '!' && (bytes.mid(at, 9) == "<!DOCTYPE" || bytes.mid(at, 8) == "<!ENTITY")) {
            return false; // no metadata packet needs a document type
        }
        if (next == '/') {
            if (--depth <= 0) {
                return true;
            }
        } else if (next != '?' && next != '!') {
            const int close = bytes.indexOf('>', at);
            if (close < 0) {
                return true;
            }
            if (bytes.at(close - 1) != '/' && ++depth > MaxXmlDepth) {
                return false;
            }
            at = close;
        }
    }
    return true;
}

// exiv2 reports every failure by throwing; none of it may leave the plug-in.
void extract(ExtractionResult *result, Reader reader)
{
    if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
        return;
    }
    // Only regular files: opening a pipe waits for a writer that may never come.
    if (!QFileInfo(result->inputUrl()).isFile()) {
        return;
    }
    // A file of a served type that cannot be read is damaged or not what its type says.
    try {
        ImageMetadata md;
        md.mimeType = result->inputMimetype();
        if (reader(result->inputUrl(), md)) {
            report(result, md);
        } else {
            qCWarning(VELMORA_LOG) << "Cannot read the image" << result->inputUrl();
            result->addWarning(QStringLiteral("Cannot read the image"));
        }
    } catch (const std::exception &error) {
        qCWarning(VELMORA_LOG) << "Cannot read the image" << result->inputUrl() << QString::fromLocal8Bit(error.what()).trimmed();
        result->addWarning(QStringLiteral("Cannot read the image: ") + QString::fromLocal8Bit(error.what()).trimmed());
    } catch (...) {
        qCWarning(VELMORA_LOG) << "Cannot read the image" << result->inputUrl();
        result->addWarning(QStringLiteral("Cannot read the image"));
    }
}
}
}
