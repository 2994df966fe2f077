#include "chmreader_p.h"

#include "textdecoder.h"

#include <QFile>
#include <QtEndian>
#include <QStringList>

#include <chm_lib.h>
#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <ctime>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VelmoraChm
{
namespace
{
// CPU time the pages' text may take, counted from the start of the call; the
// pages read by then are kept.
constexpr double TextCpuSeconds = 4.0;
// The system file is a list of small records; a larger one is damaged.
constexpr qint64 MaxSystemBytes = 1024 * 1024;
// Record codes of the system file.
constexpr quint16 DefaultTopicCode = 2;
constexpr quint16 TitleCode = 3;
constexpr quint16 CompilerCode = 9;

struct ChmCloser {
    void operator()(chmFile *file) const
    {
        chm_close(file);
    }
};
using ChmPointer = std::unique_ptr<chmFile, ChmCloser>;

struct DocumentFreer {
    void operator()(xmlDoc *document) const
    {
        xmlFreeDoc(document);
    }
};

double cpuSecondsSince(std::clock_t start)
{
    return double(std::clock() - start) / CLOCKS_PER_SEC;
}

// An open help file, and whether chmlib can decompress its compressed objects.
struct HelpFile {
    chmFile *handle = nullptr;
    bool compressedReadable = false;
};

// The bytes of the object at @p path, at most @p limit of them; empty when there
// is none, or when it is compressed and chmlib cannot decompress it.
QByteArray retrieve(const HelpFile &file, const QByteArray &path, qint64 limit)
{
    chmUnitInfo unit{};
    if (chm_resolve_object(file.handle, path.constData(), &unit) != CHM_RESOLVE_SUCCESS
        || (unit.space == CHM_COMPRESSED && !file.compressedReadable)) {
        return QByteArray();
    }
    const qint64 size = qMin(qint64(unit.length), limit);
    if (size <= 0) {
        return QByteArray();
    }
    QByteArray bytes(int(size), Qt::Uninitialized);
    const LONGINT64 got =
        chm_retrieve_object(file.handle, &unit, reinterpret_cast<unsigned char *>(bytes.data()), 0, size);
    bytes.truncate(got > 0 ? int(got) : 0);
    return bytes;
}

// The strings of the system file by record code (each a NUL-ended string in the
// help file's ANSI code page, read as UTF-8 when valid, else Latin-1).
struct SystemStrings {
    QString title;
    QString defaultTopic;
    QString compiler;
};

SystemStrings systemStrings(const HelpFile &file)
{
    SystemStrings strings;
    const QByteArray system = retrieve(file, "/#SYSTEM", MaxSystemBytes);
    // A version number, then records: a 16-bit code, a 16-bit length, the data.
    for (int at = 4; at + 4 <= system.size();) {
        const auto byte = [&system](int i) { return quint16(quint8(system.at(i))); };
        const quint16 code = quint16(byte(at) | byte(at + 1) << 8);
        const int length = int(byte(at + 2) | byte(at + 3) << 8);
        at += 4;
        if (length > system.size() - at) {
            break;
        }
        const QByteArray data = system.mid(at, length);
        const QString value =
            Velmora::utf8OrLatin1(data.left(data.indexOf('\0') < 0 ? length : data.indexOf('\0'))).trimmed();
        if (code == TitleCode) {
            strings.title = value;
        } else if (code == DefaultTopicCode) {
            strings.defaultTopic = value;
        } else if (code == CompilerCode) {
            strings.compiler = value;
        }
        at += length;
    }
    return strings;
}

bool isPage(const QByteArray &path)
{
    const QByteArray lower = path.toLower();
    return lower.endsWith(".htm") || lower.endsWith(".html");
}

// The HTML pages, in the order the file's directory lists them.
int collectPage(chmFile *, chmUnitInfo *unit, void *context)
{
    auto *pages = static_cast<std::vector<QByteArray> *>(context);
    const QByteArray path(unit->path);
    if (isPage(path)) {
        pages->push_back(path);
    }
    return int(pages->size()) < MaxPages ? CHM_ENUMERATOR_CONTINUE : CHM_ENUMERATOR_SUCCESS;
}

std::vector<QByteArray> pagePaths(chmFile *file)
{
    std::vector<QByteArray> pages;
    chm_enumerate(file, CHM_ENUMERATE_NORMAL | CHM_ENUMERATE_FILES, collectPage, &pages);
    return pages;
}

template <typename T> T littleEndian(const QByteArray &bytes, int at)
{
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// Up to @p length bytes at @p offset; fewer at the file's end or on an error. Plain
// system calls: a Qt device's virtual calls would each need the sanitizer's probe
// (see prepareDecoding()).
QByteArray readAt(int fd, quint64 offset, int length)
{
    QByteArray bytes(length, Qt::Uninitialized);
    const ssize_t got = ::pread(fd, bytes.data(), size_t(length), off_t(offset));
    bytes.truncate(got > 0 ? int(got) : 0);
    return bytes;
}

/**
 * Whether the listing chunks chain from the first to the last without a loop:
 * chmlib follows each chunk's "next" number, unchecked, and a chunk naming
 * itself kept it reading forever. The chunks follow the directory header.
 */
bool listingChainEnds(int fd, quint64 firstChunk, quint32 blockLength, qint32 first, quint32 blockCount)
{
    qint32 chunk = first;
    for (quint32 steps = 0; chunk != -1; ++steps) {
        if (chunk < 0 || quint32(chunk) >= blockCount || steps >= blockCount) {
            return false;
        }
        // "PMGL", free space, a field, the previous chunk's number, the next one's.
        const QByteArray header = readAt(fd, firstChunk + quint64(chunk) * blockLength, 20);
        if (header.size() < 20 || !header.startsWith("PMGL")) {
            return false;
        }
        chunk = littleEndian<qint32>(header, 16);
    }
    return true;
}

/**
 * Whether the file header, the directory header and the chain of listing
 * chunks fit in the file, as chmlib takes them on trust: it allocates a
 * directory block of the size the directory header gives before it reads one
 * (a header claiming gigabytes is refused here), and walks the chain without
 * counting.
 */
bool plausibleHeaders(int fd)
{
    struct stat status {
    };
    if (::fstat(fd, &status) != 0) {
        return false;
    }
    const quint64 size = quint64(status.st_size);
    // "ITSF", version, length...; the directory's offset at 72, its length at 80.
    const QByteArray fileHeader = readAt(fd, 0, 88);
    if (fileHeader.size() < 88 || !fileHeader.startsWith("ITSF")) {
        return false;
    }
    const quint64 directoryOffset = littleEndian<quint64>(fileHeader, 72);
    const quint64 directoryLength = littleEndian<quint64>(fileHeader, 80);
    if (directoryOffset > size || directoryLength > size - directoryOffset) {
        return false;
    }
    // "ITSP", version, its own length at 8, the length of a chunk at 16, the
    // first listing chunk at 32 and the number of chunks at 44.
    const QByteArray directoryHeader = readAt(fd, directoryOffset, 48);
    if (directoryHeader.size() < 48 || !directoryHeader.startsWith("ITSP")) {
        return false;
    }
    const quint32 headerLength = littleEndian<quint32>(directoryHeader, 8);
    const quint32 blockLength = littleEndian<quint32>(directoryHeader, 16);
    const quint32 blockCount = littleEndian<quint32>(directoryHeader, 44);
    if (blockLength == 0 || blockLength > directoryLength || headerLength > directoryLength
        || quint64(blockCount) * blockLength > directoryLength - headerLength) {
        return false;
    }
    return listingChainEnds(fd, directoryOffset + headerLength, blockLength, littleEndian<qint32>(directoryHeader, 32),
                            blockCount);
}

int stopAtFirst(chmFile *, chmUnitInfo *, void *context)
{
    *static_cast<bool *>(context) = true;
    return CHM_ENUMERATOR_SUCCESS;
}

// Whether the directory lists anything: chmlib opens a file whose headers are
// whole even when the directory after them is missing.
bool hasDirectory(chmFile *file)
{
    bool found = false;
    chm_enumerate(file, CHM_ENUMERATE_ALL, stopAtFirst, &found);
    return found;
}

/**
 * Whether chmlib can decompress the compressed objects: it divides by the reset
 * table's block length and by a reset block count it derives from the control
 * data, unchecked, so numbers that make either 0 would end the process.
 */
bool compressionReadable(chmFile *handle)
{
    const HelpFile uncompressedOnly{handle, false};
    const QByteArray table = retrieve(
        uncompressedOnly,
        "::DataSpace/Storage/MSCompressed/Transform/{7FC28940-9D31-11D0-9B27-00A0C91E9C7C}/InstanceData/ResetTable",
        64);
    const QByteArray control = retrieve(uncompressedOnly, "::DataSpace/Storage/MSCompressed/ControlData", 64);
    // The reset table's block length at 32; the control data's version, reset
    // interval, window size and windows per reset from 8 on, in 32 kB units from version 2.
    if (table.size() < 40 || control.size() < 24 || littleEndian<quint64>(table, 32) == 0) {
        return false;
    }
    const quint32 unit = littleEndian<quint32>(control, 8) == 2 ? 0x8000 : 1;
    const quint32 resetInterval = littleEndian<quint32>(control, 12) * unit;
    const quint32 halfWindow = littleEndian<quint32>(control, 16) * unit / 2;
    return halfWindow != 0 && resetInterval / halfWindow * littleEndian<quint32>(control, 20) != 0;
}

using Document = std::unique_ptr<xmlDoc, DocumentFreer>;

Document parseHtml(const QByteArray &bytes)
{
    // No network, no error output; what the parser cannot make sense of it skips.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    return Document(htmlReadMemory(bytes.constData(), bytes.size(), nullptr, nullptr, options));
}

bool isNamed(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar *>(name)) == 0;
}

// Elements whose content is no visible text.
bool isHidden(const xmlNode *node)
{
    return isNamed(node, "head") || isNamed(node, "script") || isNamed(node, "style") || isNamed(node, "object");
}

// Elements that end a line of text.
bool endsLine(const xmlNode *node)
{
    static const char *const blocks[] = {"p",  "div", "br",  "li",         "tr",    "h1", "h2", "h3",   "h4",
                                         "h5", "h6",  "pre", "blockquote", "table", "dt", "dd", "title"};
    for (const char *block : blocks) {
        if (isNamed(node, block)) {
            return true;
        }
    }
    return false;
}

// The visible text of @p root, a line per block, walked without recursion.
QString visibleText(xmlNode *root, int limit)
{
    QString text;
    xmlNode *node = root;
    while (node && text.size() < limit) {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            text.append(QString::fromUtf8(reinterpret_cast<const char *>(node->content)).simplified());
            text.append(QLatin1Char(' '));
        }
        if (node->children && node->type == XML_ELEMENT_NODE && !isHidden(node)) {
            node = node->children;
            continue;
        }
        // Up to the first ancestor with a next sibling, ending each block left.
        while (node && node != root && !node->next) {
            if (endsLine(node)) {
                text.append(QLatin1Char('\n'));
            }
            node = node->parent;
        }
        if (!node || node == root) {
            break;
        }
        if (endsLine(node)) {
            text.append(QLatin1Char('\n'));
        }
        node = node->next;
    }
    // Spaces around line ends and empty lines go.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        line = line.trimmed();
    }
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

QString pageTitle(const QByteArray &page)
{
    const Document document = parseHtml(page);
    for (xmlNode *node = document ? xmlDocGetRootElement(document.get()) : nullptr; node;) {
        if (isNamed(node, "title")) {
            return visibleText(node, 4096).simplified();
        }
        node = node->children ? node->children : node->next;
    }
    return QString();
}

QString pagesText(const HelpFile &file, std::clock_t start)
{
    QString text;
    qint64 budget = MaxTotalBytes;
    for (const QByteArray &path : pagePaths(file.handle)) {
        if (text.size() >= TextLimit || budget <= 0 || cpuSecondsSince(start) > TextCpuSeconds) {
            break;
        }
        const QByteArray page = retrieve(file, path, qMin(MaxPageBytes, budget));
        budget -= page.size();
        const Document document = parseHtml(page);
        xmlNode *body = document ? xmlDocGetRootElement(document.get()) : nullptr;
        const QString pageText = body ? visibleText(body, TextLimit - text.size()) : QString();
        if (!pageText.isEmpty()) {
            text.append(pageText).append(QLatin1Char('\n'));
        }
    }
    text.truncate(TextLimit);
    return text.trimmed();
}
}

void prepareDecoding()
{
    Velmora::utf8OrLatin1("UTF-8 \xc3\xa9");
    Velmora::utf8OrLatin1("Latin-1 \xe9");
}

bool extractChmMetadata(const QString &path, bool withText, QJsonObject *properties, QString *error)
{
    const std::clock_t start = std::clock();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    const bool plausible = fd >= 0 && plausibleHeaders(fd);
    if (fd >= 0) {
        ::close(fd);
    }
    const ChmPointer file(plausible ? chm_open(name.constData()) : nullptr);
    if (!file || !hasDirectory(file.get())) {
        *error = QStringLiteral("cannot read the file as a compiled HTML help file");
        return false;
    }
    QJsonObject found{{QStringLiteral("typeInfo"), QStringLiteral("Document")}};
    const HelpFile help{file.get(), compressionReadable(file.get())};
    const SystemStrings strings = systemStrings(help);
    QString title = strings.title;
    if (title.isEmpty() && !strings.defaultTopic.isEmpty()) {
        title = pageTitle(retrieve(help, '/' + strings.defaultTopic.toUtf8(), MaxPageBytes));
    }
    if (!title.isEmpty()) {
        found.insert(QStringLiteral("title"), title);
    }
    if (!strings.compiler.isEmpty()) {
        found.insert(QStringLiteral("generator"), strings.compiler);
    }
    if (withText) {
        const QString text = pagesText(help, start);
        if (!text.isEmpty()) {
            found.insert(QStringLiteral("text"), text);
        }
    }
    *properties = found;
    return true;
}
}
