// Desktop entries, and themes' index files (a key file of the same form): the
// name as title, the comment as description and the keywords, in the language
// of the user's locale where the entry has it; the name, generic name, comment
// and keywords are its text, what a search for the entry would look for.

#include "desktopentryextractor_mimetypes.h"

#include "extractorinput_p.h"

#include <velmora/extraction.h>

#include <glib.h>

#include <memory>

namespace Velmora
{
namespace
{
// Desktop entries are a few kilobytes, with every translation.
constexpr qint64 MaxInputBytes = 1024 * 1024;
// Characters kept of one value, and keywords reported.
constexpr int MaxValueLength = 64 * 1024;
constexpr int MaxKeywords = 1024;

// The group describing the file: an entry's, else an icon theme's.
const char *const Groups[] = {"Desktop Entry", "Icon Theme"};

struct KeyFileDeleter {
    void operator()(GKeyFile *file) const
    {
        g_key_file_free(file);
    }
};
struct StringDeleter {
    void operator()(char *text) const
    {
        g_free(text);
    }
};
struct StringListDeleter {
    void operator()(char **list) const
    {
        g_strfreev(list);
    }
};

QString limited(const char *text)
{
    return QString::fromUtf8(text).left(MaxValueLength).trimmed();
}

// A localised string: the translation for the locale's languages, else the
// untranslated value; empty when the key is missing.
QString localeString(GKeyFile *file, const char *group, const char *key)
{
    const std::unique_ptr<char, StringDeleter> value(g_key_file_get_locale_string(file, group, key, nullptr, nullptr));
    return value ? limited(value.get()) : QString();
}

QStringList localeStrings(GKeyFile *file, const char *group, const char *key)
{
    gsize count = 0;
    const std::unique_ptr<char *, StringListDeleter> values(
        g_key_file_get_locale_string_list(file, group, key, nullptr, &count, nullptr));
    QStringList strings;
    for (gsize i = 0; values && i < count && i < MaxKeywords; ++i) {
        const QString value = limited(values.get()[i]);
        if (!value.isEmpty()) {
            strings.append(value);
        }
    }
    return strings;
}

// What the file says of itself, in the locale's language where translated.
struct Entry {
    QString name;
    QString genericName;
    QString comment;
    QStringList keywords;
};

Entry readEntry(GKeyFile *file, const char *group)
{
    return {localeString(file, group, "Name"), localeString(file, group, "GenericName"),
            localeString(file, group, "Comment"), localeStrings(file, group, "Keywords")};
}

const char *describingGroup(GKeyFile *file)
{
    for (const char *group : Groups) {
        if (g_key_file_has_group(file, group)) {
            return group;
        }
    }
    return nullptr;
}

void addString(ExtractionResult *result, Property::Property property, const QString &value)
{
    if (!value.isEmpty()) {
        result->add(property, value);
    }
}

void report(const Entry &entry, ExtractionResult *result)
{
    const ExtractionResult::Flags flags = result->inputFlags();
    if (flags & ExtractionResult::ExtractMetaData) {
        addString(result, Property::Title, entry.name);
        addString(result, Property::Description, entry.comment);
        for (const QString &keyword : entry.keywords) {
            result->add(Property::Keywords, keyword);
        }
    }
    if (flags & ExtractionResult::ExtractPlainText) {
        QStringList lines{entry.name, entry.genericName, entry.comment, entry.keywords.join(QLatin1Char(' '))};
        lines.removeAll(QString());
        if (!lines.isEmpty()) {
            result->append(lines.join(QLatin1Char('\n')));
        }
    }
}
}

class DesktopEntryExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "desktopentryextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit DesktopEntryExtractor(QObject *parent = nullptr)
        : ExtractorPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return {VELMORA_PLUGIN_MIMETYPES};
    }

    void extract(ExtractionResult *result) override
    {
        if (!(result->inputFlags() & (ExtractionResult::ExtractMetaData | ExtractionResult::ExtractPlainText))) {
            return;
        }
        const QByteArray data = ExtractorInput::read(result, MaxInputBytes, "The desktop entry is too large to read",
                                                     "Cannot read the desktop entry");
        if (data.isNull()) {
            return;
        }
        const std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
        const bool loaded =
            g_key_file_load_from_data(file.get(), data.constData(), gsize(data.size()), G_KEY_FILE_NONE, nullptr);
        const char *group = loaded ? describingGroup(file.get()) : nullptr;
        if (!group) {
            ExtractorInput::warn(result, "Not a readable desktop entry");
            return;
        }
        report(readEntry(file.get(), group), result);
    }
};
}

#include "desktopentryextractor.moc"
