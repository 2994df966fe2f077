#ifndef VELMORA_TRANSLATION_P_H
#define VELMORA_TRANSLATION_P_H

#include <velmora/velmora_export.h>

#include <QString>
#include <QStringList>

// Mark a text for xgettext (--keyword=I18NC_NOOP:1c,2 --keyword=I18N_NOOP:1)
// without translating it, for tables translated each time they are shown.
// Both expand to two initialisers: the context (null without one), then the text.
#define I18NC_NOOP(context, text) context, text
#define I18N_NOOP(text) nullptr, text

namespace Velmora
{
/**
 * Exported for the velmora tool, which shares the library's catalogue domain.
 *
 * A translatable message of the catalogue domain "velmora5": an optional
 * context, a text, and arguments for %1, %2, %3... The lookup goes through
 * GNU gettext at toString() time, so the result follows the current language;
 * without a catalogue entry the text itself comes back. Contexts are encoded
 * as gettext's msgctxt does, so translators work with ordinary .po files.
 */
class VELMORA_EXPORT TranslatableMessage
{
public:
    TranslatableMessage(const char *context, const char *text);
    // A message with plural forms: the catalogue picks the form for count the way
    // its Plural-Forms rule says (English: the singular for 1). The count is not
    // substituted by itself; pass it with subs() like any other argument.
    TranslatableMessage(const char *context, const char *singular, const char *plural, qlonglong count);

    // Substitutes the next placeholder; no padding is ever added.
    TranslatableMessage subs(const QString &argument) const;
    TranslatableMessage subs(qlonglong argument) const;
    // A floating-point argument, in the default locale ('g', precision -1 = Qt's default).
    TranslatableMessage subs(double argument, char format = 'g', int precision = -1) const;

    QString toString() const;

private:
    const char *m_context;
    const char *m_text;
    const char *m_plural = nullptr;
    qlonglong m_count = 0;
    QStringList m_arguments;
};

// xgettext extracts these forms: --keyword=i18nc:1c,2 --keyword=i18n:1
// --keyword=i18ncp:1c,2,3 --keyword=i18np:1,2
inline TranslatableMessage i18nc(const char *context, const char *text)
{
    return TranslatableMessage(context, text);
}

inline TranslatableMessage i18n(const char *text)
{
    return TranslatableMessage(nullptr, text);
}

inline TranslatableMessage i18ncp(const char *context, const char *singular, const char *plural, qlonglong count)
{
    return TranslatableMessage(context, singular, plural, count);
}

inline TranslatableMessage i18np(const char *singular, const char *plural, qlonglong count)
{
    return TranslatableMessage(nullptr, singular, plural, count);
}

namespace Translation
{
// The catalogue text for a context and text of our domain, or the text itself.
VELMORA_EXPORT QString lookup(const char *context, const char *text);
// The catalogue's form of a plural message for count, or the English form.
VELMORA_EXPORT QString lookupPlural(const char *context, const char *singular, const char *plural, qlonglong count);
// The language of the catalogue that messages come from ("de", "fr"), as its
// header names it; empty when they stay in English (no catalogue for any of the
// user's languages, or the "C" locale, where gettext translates nothing).
VELMORA_EXPORT QString catalogueLanguage();
// Replaces %1..%9 in one pass, so an argument that contains "%2" stays as it is.
VELMORA_EXPORT QString substitute(const QString &pattern, const QStringList &arguments);
}
}

#endif
