#ifndef VELMORA_HELPERMANIFEST_P_H
#define VELMORA_HELPERMANIFEST_P_H

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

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

    /// What counts as a manifest for external extractors and for external writers: a
    /// sub-directory of that name is a writer's (that then fails as unreadable).
    static constexpr Presence extractorPresence = Presence::FileEntry;
    static constexpr Presence writerPresence = Presence::AnyEntry;

    /// Whether @p helperDir holds an entry "manifest.json" (case-sensitive) of the given kind.
    static bool isPresent(const QString &helperDir, Presence presence);

    /// read() when @p helperDir holds a manifest of the given kind, else nothing.
    static std::optional<HelperManifest> find(const QString &helperDir, Presence presence);

    /**
     * Reads @p helperDir/manifest.json. An unreadable file, invalid JSON or a document
     * that is not an object gives an empty manifest and the debug message
     * "Manifest does not seem to be a valid JSON Object".
     */
    static HelperManifest read(const QString &helperDir);

    /// "main" resolved against the helper directory: absolute as it is, relative below it.
    static QString resolveProgram(const QString &helperDir, const QString &main);
};
}

#endif
