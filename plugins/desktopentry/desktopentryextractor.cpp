// Desktop entries: the name as title, the comment as description and the
// keywords, in the language of the user's locale where the entry has it.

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

const char *const Group = "Desktop Entry";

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
QString localeString(GKeyFile *file, const char *key)
{
    const std::unique_ptr<char, StringDeleter> value(g_key_file_get_locale_string(file, Group, key, nullptr, nullptr));
    return value ? limited(value.get()) : QString();
}

void addString(ExtractionResult *result, Property::Property property, const QString &value)
{
    if (!value.isEmpty()) {
        result->add(property, value);
    }
}

void addKeywords(ExtractionResult *result, GKeyFile *file)
{
    gsize count = 0;
    const std::unique_ptr<char *, StringListDeleter> keywords(
        g_key_file_get_locale_string_list(file, Group, "Keywords", nullptr, &count, nullptr));
    for (gsize i = 0; keywords && i < count && i < MaxKeywords; ++i) {
        addString(result, Property::Keywords, limited(keywords.get()[i]));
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
        if (!(result->inputFlags() & ExtractionResult::ExtractMetaData)) {
            return;
        }
        const QByteArray data = ExtractorInput::read(result, MaxInputBytes, "The desktop entry is too large to read",
                                                     "Cannot read the desktop entry");
        if (data.isNull()) {
            return;
        }
        const std::unique_ptr<GKeyFile, KeyFileDeleter> file(g_key_file_new());
        if (!g_key_file_load_from_data(file.get(), data.constData(), gsize(data.size()), G_KEY_FILE_NONE, nullptr)
            || !g_key_file_has_group(file.get(), Group)) {
            ExtractorInput::warn(result, "Not a readable desktop entry");
            return;
        }
        addString(result, Property::Title, localeString(file.get(), "Name"));
        addString(result, Property::Description, localeString(file.get(), "Comment"));
        addKeywords(result, file.get());
    }
};
}

#include "desktopentryextractor.moc"
