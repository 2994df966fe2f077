/*
 * Serves TagLib's reads and edits with pread() and pwrite() at explicit offsets, so the
 * descriptor's own file position plays no part and m_position is the sole cursor. insert() and
 * removeBlock() shift the tail of the file in chunks through readAt() and writeAt(). Failures are
 * latched by fail() and stop the shifting loops, but nothing is thrown or returned to TagLib, so
 * the caller has to ask error() after its last operation.
 */
#include "checkedstream_p.h"

#include <algorithm>
#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace Velmora
{
namespace
{
constexpr long chunkSize = 1 << 16;
}

CheckedStream::CheckedStream(int fd, const QByteArray &name)
    : m_fd(fd)
    , m_name(name)
{
}

int CheckedStream::error() const
{
    return m_error;
}

void CheckedStream::fail(int error)
{
    // A failure code of 0 becomes EIO, because a stored 0 would read as success.
    if (m_error == 0)
        m_error = error == 0 ? EIO : error;
}

// Fills the whole buffer or returns false. Reaching the end of the file also gives false but
// latches nothing, which is why the callers add fail(EIO); after a real read error that call
// changes nothing.
bool CheckedStream::readAt(long offset, char *buffer, long size)
{
    long done = 0;
    while (done < size) {
        const ssize_t got = ::pread(m_fd, buffer + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            fail(errno);
            return false;
        }
        if (got == 0)
            break;
        done += long(got);
    }
    return done == size;
}

bool CheckedStream::writeAt(long offset, const char *buffer, long size)
{
    long done = 0;
    while (done < size) {
        const ssize_t written = ::pwrite(m_fd, buffer + done, size_t(size - done), off_t(offset + done));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as a failure too, or the loop could retry it forever.
        if (written <= 0) {
            fail(written < 0 ? errno : EIO);
            return false;
        }
        done += long(written);
    }
    return true;
}

TagLib::FileName CheckedStream::name() const
{
    return m_name.constData();
}

TagLib::ByteVector CheckedStream::readBlock(unsigned long length)
{
    // A damaged header may ask for any length: never more than the file holds.
    const long available = std::max(0L, this->length() - m_position);
    const long wanted = std::min(long(std::min<unsigned long>(length, 0x7fffffffUL)), available);
    if (wanted <= 0)
        return TagLib::ByteVector();
    TagLib::ByteVector block(static_cast<unsigned int>(wanted), '\0');
    long done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(m_fd, block.data() + done, size_t(wanted - done), off_t(m_position + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            fail(errno);
        if (got <= 0)
            break;
        done += long(got);
    }
    block.resize(static_cast<unsigned int>(done));
    m_position += done;
    return block;
}

void CheckedStream::writeBlock(const TagLib::ByteVector &data)
{
    // The cursor stays put on failure, even if some of the bytes reached the file.
    if (writeAt(m_position, data.data(), long(data.size())))
        m_position += long(data.size());
}

void CheckedStream::insert(const TagLib::ByteVector &data, unsigned long start, unsigned long replace)
{
    const long size = long(data.size());
    const long first = long(start);
    const long replaced = long(replace);
    // Putting 4 bytes over 10 at offset 100 writes 100 to 103, then removes the 6 bytes from 104.
    // The cursor ends at 104, as removeBlock() does not move it.
    if (size < replaced) {
        seek(first);
        writeBlock(data);
        removeBlock(static_cast<unsigned long>(first + size), static_cast<unsigned long>(replaced - size));
        return;
    }
    // The tail moves back by the growth, last chunk first, so nothing is overwritten before it is read.
    const long growth = size - replaced;
    // Putting 10 bytes over 4 at offset 100 gives a growth of 6: the tail moves from 104 to 110.
    const long tailStart = first + replaced;
    QByteArray buffer(int(chunkSize), Qt::Uninitialized);
    for (long end = length(); growth > 0 && end > tailStart && m_error == 0;) {
        const long chunk = std::min(chunkSize, end - tailStart);
        end -= chunk;
        if (readAt(end, buffer.data(), chunk))
            writeAt(end + growth, buffer.constData(), chunk);
        else
            fail(EIO);
    }
    if (m_error == 0 && writeAt(first, data.data(), size))
        m_position = first + size;
}

void CheckedStream::removeBlock(unsigned long start, unsigned long length)
{
    const long first = long(start);
    const long removed = long(length);
    const long total = this->length();
    if (removed <= 0 || first >= total)
        return;
    QByteArray buffer(int(chunkSize), Qt::Uninitialized);
    // Here the tail moves towards the start, so the chunks go first to last, the reverse of
    // insert().
    for (long from = first + removed; from < total && m_error == 0;) {
        const long chunk = std::min(chunkSize, total - from);
        if (readAt(from, buffer.data(), chunk))
            writeAt(from - removed, buffer.constData(), chunk);
        else
            fail(EIO);
        from += chunk;
    }
    // The file is cut only after a complete move, so a failed copy does not lose the old tail. The
    // lower bound covers a range running past the end: removing 50 bytes at 80 of 100 leaves 80,
    // not 50.
    if (m_error == 0)
        truncate(std::max(first, total - removed));
}

bool CheckedStream::readOnly() const
{
    return false;
}

bool CheckedStream::isOpen() const
{
    return m_fd >= 0;
}

void CheckedStream::seek(long offset, Position p)
{
    long base = 0;
    if (p == Current)
        base = m_position;
    else if (p == End)
        base = length();
    // Only the start is a bound: a position past the end is kept, and readBlock() then returns an
    // empty block.
    m_position = std::max(0L, base + offset);
}

long CheckedStream::tell() const
{
    return m_position;
}

long CheckedStream::length()
{
    struct stat info = {};
    if (::fstat(m_fd, &info) < 0) {
        fail(errno);
        return 0;
    }
    return long(info.st_size);
}

void CheckedStream::truncate(long length)
{
    while (::ftruncate(m_fd, off_t(std::max(0L, length))) < 0) {
        if (errno != EINTR) {
            fail(errno);
            return;
        }
    }
}
}
