#ifndef VELMORA_HELPERMANIFEST_P_H
#define VELMORA_HELPERMANIFEST_P_H

#include <QByteArray>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <memory>

namespace Velmora
{
/**
 * The "manifest.json" of a helper directory: the MIME types the helper serves
 * and the absolute path of its program. Shared by external extractors and writers,
 * which differ only in how they test for the manifest and what they log then.
 */
struct HelperManifest {
    QStringList mimetypes;
    QString program;
    /// "longLived": true: the helper is started once and serves one request per line.
    bool longLived = false;
    /// "extractionFlags": true: requests carry the result's flags as "flags".
    bool extractionFlags = false;
    /// "fileDescriptor": true (long-lived helpers only): each file is handed over opened.
    bool fileDescriptor = false;

    enum class Presence {
        FileEntry, ///< only a regular file named "manifest.json" counts
        AnyEntry, ///< any directory entry of that name counts, a sub-directory too
    };

    /// Whether @p helperDir holds an entry "manifest.json" (case-sensitive) of the given kind.
    static bool isPresent(const QString &helperDir, Presence presence);

    /**
     * Reads @p helperDir/manifest.json. An unreadable file, invalid JSON or a document
     * that is not an object gives an empty manifest and the debug message
     * "Manifest does not seem to be a valid JSON Object".
     */
    static HelperManifest read(const QString &helperDir);

    /// "main" resolved against the helper directory: absolute as it is, relative below it.
    static QString resolveProgram(const QString &helperDir, const QString &main);
};

/**
 * One run of a helper program: started without arguments, fed one JSON request
 * on its standard input, then waited for. A helper still running when the
 * object goes away is killed and reaped, so none is left behind, not even as a zombie.
 */
class HelperRun
{
public:
    /// How long the protocol waits for a helper to start and to finish.
    static constexpr int WaitMilliseconds = 30000;

    explicit HelperRun(const QString &program);
    ~HelperRun();
    HelperRun(const HelperRun &) = delete;
    HelperRun &operator=(const HelperRun &) = delete;

    /// Starts the helper; with @p waitForStart, answers whether it started within the wait.
    bool start(bool waitForStart);
    /// The process facility's description of the last error.
    QString errorString() const;

    /**
     * Writes @p request in indented form, closes the input and waits for the helper
     * to finish. Afterwards the output, the error output and the exit status are
     * available; a helper that is still running is killed at destruction.
     */
    void exchange(const QJsonObject &request);

    QByteArray standardOutput() const;
    QByteArray standardError() const;
    /// Whether the helper ended by a crash (not by our kill).
    bool crashed() const;

private:
    std::unique_ptr<QProcess> m_process;
    QByteArray m_output;
    QByteArray m_error;
    bool m_crashed = false;
};
}

#endif
