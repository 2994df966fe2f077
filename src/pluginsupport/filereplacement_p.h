#ifndef VELMORA_FILEREPLACEMENT_P_H
#define VELMORA_FILEREPLACEMENT_P_H

#include <velmora/velmora_export.h>
#include <velmora/writestatus.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace Velmora
{
struct FileReplacementPrivate;

/**
 * A new version of an existing file, written beside it and put in its place in
 * one step, so that whatever fails or kills the process midway the file is
 * either as it was or completely replaced.
 *
 * The constructor resolves symbolic links (the target is replaced, the link
 * stays), checks that the original is a regular file with one name that the
 * caller may write, and creates the new file in the same directory, empty or
 * filled with a copy of the original for libraries that edit a file by path.
 * The caller writes the new version through path() or handle(), closes what it
 * opened itself, then calls commit(). A library may also save through a file
 * of its own that it renames over path(): commit() takes whatever path() names
 * then (handle() is stale after such a rename). The new file gets the
 * original's owner (where the system allows it), permissions and extended
 * attributes (ACLs and user metadata included), is flushed to disk, renamed
 * over the original, and the directory is flushed. Without a successful
 * commit() the destructor removes the new file and the original stays
 * untouched.
 *
 * A file with several hard links is refused (NotSupported): replacing it would
 * separate its names, and rewriting it in place could leave it half-written.
 *
 * The new file is ".velmora-XXXXXX-<name>", locked (flock) while this object
 * holds it. A process killed midway cannot remove it; the next replacement of
 * the same file removes every such copy that nobody holds locked.
 *
 * Exported for the library's own plug-ins and tool; not a public interface.
 * One object is used by one thread.
 */
class VELMORA_EXPORT FileReplacement
{
public:
    enum Content {
        Empty, ///< the new file starts empty
        CopyOfOriginal, ///< the new file starts as a copy of the original
    };

    explicit FileReplacement(const QString &originalPath, Content content = Empty);
    FileReplacement(const FileReplacement &) = delete;
    FileReplacement &operator=(const FileReplacement &) = delete;
    /// Removes the new file unless commit() succeeded.
    ~FileReplacement();

    /// Whether the new file exists and can be written; false after any failure or commit().
    bool isOpen() const;
    /// The file that is replaced: the original path with every symbolic link resolved.
    QString originalPath() const;
    /// Path of the new file; empty when it could not be created.
    QString path() const;
    /// Descriptor of the new file, open for reading and writing; owned by this object, -1 when not open.
    int handle() const;

    /// Makes the new version of a whole file in memory: what @p edit makes of the original's content.
    using Edit = std::function<WriteStatus(const QByteArray &original, QByteArray *edited)>;
    /**
     * Looks at the new version, complete and flushed, at @p newVersionPath
     * before it replaces the original (see ReadBack::checkFor()): any status
     * but Ok refuses the write with that status.
     */
    using Check = std::function<WriteStatus(const QString &newVersionPath)>;
    /**
     * The whole write of a writer that rebuilds files in memory: reads the file
     * at @p path (refusing one larger than @p maxBytes as NotSupported), hands
     * it to @p edit and puts the result in its place, after @p check when one
     * is given. The file stays as it was unless all of it succeeds; returns the
     * first failure.
     */
    static WriteStatus rewrite(const QString &path, qint64 maxBytes, const Edit &edit, const Check &check = {});

    /// The check commit() makes before the new version replaces the original.
    void setCheck(const Check &check);

    /// Puts the new version in place (see above); true on success. After a failure the original stays.
    bool commit();
    /// Removes the new file now; the original stays.
    void discard();

    /// Ok, or why the replacement failed, with a translated reason in errorString().
    WriteStatus status() const;
    QString errorString() const;

private:
    std::unique_ptr<FileReplacementPrivate> d;
};
}

#endif
