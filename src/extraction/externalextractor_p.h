#ifndef VELMORA_EXTERNALEXTRACTOR_P_H
#define VELMORA_EXTERNALEXTRACTOR_P_H

#include <velmora/extraction.h>

#include <memory>

namespace Velmora
{
struct ExternalExtractorPrivate;
struct LongLivedHelperTimeouts;

/**
 * An extractor plug-in whose work is done by a helper program in a helper
 * directory: its "manifest.json" is read once, at construction; every extract()
 * runs the helper once with a JSON request and turns its JSON answer into
 * calls on the result. Blocks the calling thread while the helper runs.
 *
 * A manifest with "longLived": true makes the helper serve many requests, one
 * line each, from the process's pool of the program (see LongLivedHelperPool),
 * which every extractor of the program shares; no such helper outlives the last
 * of them. extract() may then be called from several threads at once. Without
 * the key, extract() is reentrant as it always was: every call runs a helper of
 * its own.
 */
class ExternalExtractor : public ExtractorPlugin
{
    Q_OBJECT
public:
    /// No manifest: no MIME types, and extract() fails to start anything.
    explicit ExternalExtractor(QObject *parent = nullptr);
    /// Reads @p helperDir/manifest.json; the object has no parent.
    explicit ExternalExtractor(const QString &helperDir);
    ~ExternalExtractor() override;

    QStringList mimetypes() const override;
    void extract(ExtractionResult *result) override;

    /// A long-lived helper's pool starts one helper now, without waiting for it,
    /// when it has none (LongLivedHelperPool::startAhead()); others do nothing.
    void startHelperAhead();

    /// Shortens or lengthens the waits of a long-lived helper (tests shorten them).
    void setLongLivedTimeouts(const LongLivedHelperTimeouts &timeouts);

private:
    std::unique_ptr<ExternalExtractorPrivate> d;
};

/**
 * Turns a helper's JSON answer (its whole standard output) into calls on
 * @p result, which must be non-null: the "properties" of an answer that is a
 * JSON object are reported, anything else reports nothing.
 */
void reportExternalAnswer(const QByteArray &answer, ExtractionResult *result);
}

#endif
