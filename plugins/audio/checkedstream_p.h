#ifndef VELMORA_CHECKEDSTREAM_P_H
#define VELMORA_CHECKEDSTREAM_P_H

#include <taglib/tiostream.h>

#include <QByteArray>

namespace Velmora
{
/**
 * A TagLib stream on an open file descriptor that remembers the first failed
 * read, write or resize. TagLib's own file stream drops write errors, so a full
 * disk would pass for a saved file; with this stream the writer knows, and
 * keeps the original. The descriptor stays owned by the caller.
 */
class CheckedStream : public TagLib::IOStream
{
public:
    CheckedStream(int fd, const QByteArray &name);

    /// The errno of the first failure; 0 when everything went through.
    int error() const;

    TagLib::FileName name() const override;
    TagLib::ByteVector readBlock(unsigned long length) override;
    void writeBlock(const TagLib::ByteVector &data) override;
    void insert(const TagLib::ByteVector &data, unsigned long start = 0, unsigned long replace = 0) override;
    void removeBlock(unsigned long start = 0, unsigned long length = 0) override;
    bool readOnly() const override;
    bool isOpen() const override;
    void seek(long offset, Position p = Beginning) override;
    long tell() const override;
    long length() override;
    void truncate(long length) override;

private:
    bool readAt(long offset, char *buffer, long size);
    bool writeAt(long offset, const char *buffer, long size);
    void fail(int error);

    int m_fd;
    QByteArray m_name;
    long m_position = 0;
    int m_error = 0;
};
}

#endif
