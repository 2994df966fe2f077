// Playlists: the playlist's title (and creator, where the format names one)
// and its entries as text, one line per entry: the entry's title, if any,
// then its location.

#include "playlistextractor_mimetypes.h"

#include "boundedxmlreader.h"
#include "extractorinput_p.h"
#include "regularfile_p.h"

#include <velmora/extraction.h>

#include <QFileInfo>

namespace Velmora
{
namespace
{
// Far beyond a playlist of every song ever recorded.
constexpr qint64 MaxInputBytes = 16 * 1024 * 1024;
// Characters of entry text delivered for one playlist.
constexpr int MaxTextCharacters = 8 * 1024 * 1024;
// Counted in characters. It is the limit passed for XSPF title, creator and location elements, and
// addString() applies it again, which is where a long M3U playlist title gets cut.
constexpr int MaxValueLength = 64 * 1024;
// Entries kept; a million tracks is weeks of music, and memory stays bounded.
constexpr int MaxEntries = 1024 * 1024;

const QString XspfNamespace = QStringLiteral("http://xspf.org/ns/0/");

// Either field may be empty: an M3U location without "#EXTINF" has no title, and an XSPF track may
// lack a location. appendEntries() skips the empty ones.
struct Entry {
    QString title;
    QString location;
};

// valid starts out false, so returning a fresh Playlist() is how the readers reject a file. A
// valid playlist may still have no entries.
struct Playlist {
    QString title;
    QString creator;
    QList<Entry> entries;
    bool valid = false;
};

// UTF-8 where the bytes are valid UTF-8 (.m3u8 always is), else Latin-1, which
// older players wrote.
QString decode(const QByteArray &bytes)
{
    const QString utf8 = QString::fromUtf8(bytes);
    // Decoding puts U+FFFD where bytes are not UTF-8, but the file may also hold that character
    // itself, as EF BF BD. Only a replacement character without those bytes counts as a failed
    // decoding: a lone E9 makes the text Latin-1, where it reads as "é".
    const bool lossy = utf8.contains(QChar::ReplacementCharacter) && !bytes.contains("\xEF\xBF\xBD");
    return lossy ? QString::fromLatin1(bytes) : utf8;
}

QStringList linesOf(const QByteArray &data)
{
    QString text = decode(data);
    // A mark left in front would keep the first line from matching "#EXTM3U" or "[playlist]",
    // since trimmed() does not remove it.
    if (text.startsWith(QChar(0xfeff))) {
        text.remove(0, 1);
    }
    // Lines from CRLF files keep their carriage return here; both callers trim it off.
    return text.split(QLatin1Char('\n'));
}

// M3U: locations one a line; "#EXTINF:seconds,title" names the next one,
// "#PLAYLIST:" the playlist. Any line that is neither a comment nor a
// location with a control character in it makes the file no playlist.
Playlist readM3u(const QByteArray &data)
{
    Playlist playlist;
    QString pendingTitle;
    bool sawExtended = false;
    for (QString line : linesOf(data)) {
        line = line.trimmed();
        if (line.isEmpty()) {
            continue;
        }
        if (line.startsWith(QLatin1String("#EXTM3U"))) {
            sawExtended = true;
        } else if (line.startsWith(QLatin1String("#EXTINF:"))) {
            // Split at the first comma, so later ones stay in the title: "#EXTINF:215,One, Two"
            // gives "One, Two". Without a comma any title still pending is dropped.
            const int comma = line.indexOf(QLatin1Char(','));
            pendingTitle = comma >= 0 ? line.mid(comma + 1).trimmed() : QString();
        } else if (line.startsWith(QLatin1String("#PLAYLIST:"))) {
            playlist.title = line.mid(10).trimmed();
        } else if (!line.startsWith(QLatin1Char('#'))) {
            // One control character, even a tab inside the line, rejects the whole file, and the
            // entries gathered so far are discarded with it.
            for (const QChar c : line) {
                if (c.category() == QChar::Other_Control) {
                    return Playlist();
                }
            }
            if (playlist.entries.size() < MaxEntries) {
                playlist.entries.append({pendingTitle, line});
            }
            // Cleared even when the entry was not kept, so that a title never passes to a later
            // location that has none of its own.
            pendingTitle.clear();
        }
    }
    // The header alone is enough, which makes an empty extended playlist valid; without it at
    // least one location is needed.
    playlist.valid = sawExtended || !playlist.entries.isEmpty();
    return playlist;
}

// PLS: an INI file whose [playlist] section numbers its entries (File1=,
// Title1=); the numbers, not the order of the lines, give the order.
Playlist readPls(const QByteArray &data)
{
    Playlist playlist;
    // Sorted by number, so File10 comes after File2, and File and Title lines with the same number
    // meet in one entry whichever comes first.
    QMap<int, Entry> numbered;
    bool inPlaylist = false;
    for (QString line : linesOf(data)) {
        line = line.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inPlaylist = line.compare(QLatin1String("[playlist]"), Qt::CaseInsensitive) == 0;
            // Stays true once the section has been seen; a later section only stops keys from
            // being read.
            playlist.valid = playlist.valid || inPlaylist;
            continue;
        }
        const int equals = line.indexOf(QLatin1Char('='));
        if (!inPlaylist || equals <= 0 || numbered.size() >= MaxEntries) {
            continue;
        }
        const QString key = line.left(equals).trimmed().toLower();
        const QString value = line.mid(equals + 1).trimmed();
        for (const QString &prefix : {QStringLiteral("file"), QStringLiteral("title")}) {
            bool isNumber = false;
            // "file12" gives 12. "numberofentries" lacks both prefixes, and "file" or "filename"
            // leaves no number, so isNumber stays false; zero and negative numbers are refused
            // below.
            const int number = key.startsWith(prefix) ? key.mid(prefix.size()).toInt(&isNumber) : 0;
            if (!isNumber || number <= 0) {
                continue;
            }
            Entry &entry = numbered[number];
            (prefix == QLatin1String("file") ? entry.location : entry.title) = value;
        }
    }
    for (const Entry &entry : std::as_const(numbered)) {
        // A number that only had a title names nothing to play and is left out.
        if (!entry.location.isEmpty()) {
            playlist.entries.append(entry);
        }
    }
    return playlist;
}

// Compares the namespace rather than the prefix, so a "title" element from an extension's
// namespace is not taken for the playlist's own.
bool isXspf(const QXmlStreamReader &xml, const char *name)
{
    return xml.namespaceUri() == XspfNamespace && xml.name() == QLatin1String(name);
}

// Called with the reader on the start of a track. Each child is consumed up to its own end tag, so
// the end element that stops the loop is the track's. The first non-empty location wins, while a
// repeated title replaces the earlier one.
Entry readXspfTrack(BoundedXmlReader &reader)
{
    Entry entry;
    const QXmlStreamReader &xml = reader.xml();
    while (reader.readNext() && !xml.isEndElement()) {
        if (!xml.isStartElement()) {
            continue;
        }
        if (isXspf(xml, "title")) {
            entry.title = reader.readElementText(MaxValueLength).trimmed();
        } else if (isXspf(xml, "location") && entry.location.isEmpty()) {
            entry.location = reader.readElementText(MaxValueLength).trimmed();
        } else {
            reader.skipCurrentElement();
        }
    }
    return entry;
}

// XSPF: <playlist> with <title>, <creator> and a <trackList> of <track>s.
Playlist readXspf(const QString &path)
{
    Playlist playlist;
    BoundedXmlReader reader(BoundedXmlReader::fileSource(path), MaxInputBytes);
    const QXmlStreamReader &xml = reader.xml();
    // Moves past the XML declaration and comments to the root element, or stops when reading
    // fails; the next check covers both.
    while (reader.readNext() && !xml.isStartElement()) { }
    if (!xml.isStartElement() || !isXspf(xml, "playlist")) {
        return playlist;
    }
    // Set before the content is read, so a document that breaks off later still gives the entries
    // read up to there.
    playlist.valid = true;
    while (reader.readNext() && !xml.isEndElement()) {
        if (!xml.isStartElement()) {
            continue;
        }
        if (isXspf(xml, "title")) {
            playlist.title = reader.readElementText(MaxValueLength).trimmed();
        } else if (isXspf(xml, "creator")) {
            playlist.creator = reader.readElementText(MaxValueLength).trimmed();
        } else if (isXspf(xml, "trackList")) {
            while (reader.readNext() && !xml.isEndElement()) {
                if (xml.isStartElement() && isXspf(xml, "track") && playlist.entries.size() < MaxEntries) {
                    playlist.entries.append(readXspfTrack(reader));
                } else if (xml.isStartElement()) {
                    // Skipping the whole element matters for tracks beyond MaxEntries too:
                    // otherwise the end tag of a child would end this loop early.
                    reader.skipCurrentElement();
                }
            }
        } else {
            reader.skipCurrentElement();
        }
    }
    return playlist;
}

void addString(ExtractionResult *result, Property::Property property, const QString &value)
{
    if (!value.isEmpty()) {
        result->add(property, value.left(MaxValueLength));
    }
}

// Title and location get a line each: "Song" and "a.mp3" give "Song\na.mp3\n". The length is
// checked before an entry is added, so the last one may overshoot and is cut by truncate().
void appendEntries(ExtractionResult *result, const QList<Entry> &entries)
{
    QString text;
    for (const Entry &entry : entries) {
        if (text.size() >= MaxTextCharacters) {
            break;
        }
        for (const QString &part : {entry.title, entry.location}) {
            if (!part.isEmpty()) {
                text += part + QLatin1Char('\n');
            }
        }
    }
    text.truncate(MaxTextCharacters);
    if (!text.isEmpty()) {
        result->append(text);
    }
}

Playlist readPlaylist(ExtractionResult *result)
{
    const QString type = result->inputMimetype();
    if (type == QLatin1String("application/xspf+xml")) {
        return readXspf(result->inputUrl());
    }
    const QByteArray data = RegularFile::read(result->inputUrl(), MaxInputBytes);
    if (data.isNull()) {
        return Playlist();
    }
    // Types other than XSPF and PLS are read as M3U, so a new format needs its own branch here.
    return type == QLatin1String("audio/x-scpls") ? readPls(data) : readM3u(data);
}
}

// The playlist is parsed completely before anything is added to the result, so a rejected file
// leaves just a warning.
class PlaylistExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "playlistextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit PlaylistExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        const auto flags = result->inputFlags();
        if (!(flags & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))) {
            return;
        }
        const QFileInfo info(result->inputUrl());
        if (!info.isFile()) {
            return;
        }
        // The readers get the same limit again, because the file can still grow after this check.
        if (info.size() > MaxInputBytes) {
            ExtractorInput::warn(result, "The playlist is too large to read");
            return;
        }
        const Playlist playlist = readPlaylist(result);
        if (!playlist.valid) {
            ExtractorInput::warn(result, "Not a readable playlist");
            return;
        }
        if (flags & ExtractionResult::ExtractMetaData) {
            addString(result, Property::Title, playlist.title);
            addString(result, Property::Author, playlist.creator);
        }
        if (flags & ExtractionResult::ExtractPlainText) {
            appendEntries(result, playlist.entries);
        }
    }
};
}

#include "playlistextractor.moc"
