#ifndef VELMORA_FUZZ_FUZZFILE_H
#define VELMORA_FUZZ_FUZZFILE_H

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>

namespace VelmoraFuzz
{
/**
 * One file in a private temporary directory that each input overwrites: the
 * extractors read real files, so the fuzzed bytes go through the file system.
 * Lives for the whole run; the directory goes away at exit.
 */
class FuzzFile
{
public:
    explicit FuzzFile(const QString &name)
        : m_path(m_dir.filePath(name))
    {
    }

    /// Writes @p size bytes at @p data as the file's whole contents; false when that fails.
    bool write(const uint8_t *data, size_t size)
    {
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return false;
        }
        return file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
    }

    QString path() const
    {
        return m_path;
    }
    QString directory() const
    {
        return m_dir.path();
    }

private:
    QTemporaryDir m_dir;
    QString m_path;
};

/// Quiets Qt's message handler: extractors warn on every malformed input.
void silenceQtMessages();

/// With VELMORA_FUZZ_LIST_TYPES set, prints @p count (the types a first byte picks from) and answers true.
bool listTypes(int count);
}

#endif
