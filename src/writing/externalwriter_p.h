#ifndef VELMORA_EXTERNALWRITER_P_H
#define VELMORA_EXTERNALWRITER_P_H

#include <velmora/writing.h>

#include <memory>

namespace Velmora
{
struct ExternalWriterPrivate;

/**
 * A writer plug-in whose work is done by a helper program in a helper directory:
 * its "manifest.json" is read once, at construction; every write() runs the
 * helper once with a JSON request (path, MIME type, one value per property; no
 * images) and reads its answer to log and report a failure: "status" "OK" is
 * success; otherwise "error" describes the failure and an optional "reason"
 * ("not-found", "permission-denied", "not-supported", "invalid-file",
 * "no-space") classifies it. Blocks the calling thread while the helper runs; a
 * helper still running after the wait is killed and reaped.
 */
class ExternalWriter : public WriterPlugin, public WriterStatusInterface
{
    Q_OBJECT
    Q_INTERFACES(Velmora::WriterStatusInterface)
public:
    /// No manifest: no MIME types, and write() starts nothing.
    explicit ExternalWriter(QObject *parent = nullptr);
    /// Reads @p helperDir/manifest.json; the object has no parent.
    explicit ExternalWriter(const QString &helperDir);
    ~ExternalWriter() override;

    QStringList mimetypes() const override;
    void write(const WriteData &data) override;
    WriteStatus writeWithStatus(const WriteData &data) override;

private:
    std::unique_ptr<ExternalWriterPrivate> d;
};
}

#endif
