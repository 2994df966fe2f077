/*
 * Looks up messages with gettext and fills in their arguments. A TranslatableMessage only gathers
 * its parts; toString() chooses the singular or plural lookup and passes the pattern to
 * substitute(). The functions that ask gettext call bindDomainOnce() first, because the domain
 * must be tied to its catalogue directory before a lookup can find anything there.
 */
#include "pluginsupport/translation_p.h"
#include "common/installpaths_p.h"

#include <QFile>
#include <QLocale>

#include <libintl.h>

#include <mutex>

namespace
{
// "velmora5", or "velmora6" for the Qt 6 build, so that the two install side by side.
constexpr const char domain[] = VELMORA_TRANSLATION_DOMAIN;

// Threads that arrive together wait until the binding is done. The codeset is fixed to UTF-8
// because the results are decoded with fromUtf8(), whatever the locale's own encoding.
void bindDomainOnce()
{
    static std::once_flag bound;
    std::call_once(bound, [] {
        bindtextdomain(domain, QFile::encodeName(Velmora::InstallPaths::localeDir()).constData());
        bind_textdomain_codeset(domain, "UTF-8");
    });
}
}

namespace Velmora
{
// Only the pointers are stored, so both strings must outlive the message and its copies, as string
// literals do.
TranslatableMessage::TranslatableMessage(const char *context, const char *text)
    : m_context(context)
    , m_text(text)
{
}

// A non-null plural is what makes toString() take the plural lookup.
TranslatableMessage::TranslatableMessage(const char *context, const char *singular, const char *plural, qlonglong count)
    : m_context(context)
    , m_text(singular)
    , m_plural(plural)
    , m_count(count)
{
}

// Returns an extended copy and leaves this message as it was, so the result must be used. The
// first call in a chain supplies %1, the second %2.
TranslatableMessage TranslatableMessage::subs(const QString &argument) const
{
    TranslatableMessage message(*this);
    message.m_arguments.append(argument);
    return message;
}

TranslatableMessage TranslatableMessage::subs(qlonglong argument) const
{
    return subs(QLocale().toString(argument));
}

TranslatableMessage TranslatableMessage::subs(double argument, char format, int precision) const
{
    // A negative precision becomes 6: with 'g', 3.14159265 is shown as 3.14159, with the decimal
    // sign of the default locale.
    return subs(QLocale().toString(argument, format, precision < 0 ? 6 : precision));
}

QString TranslatableMessage::toString() const
{
    const QString pattern =
        m_plural ? Translation::lookupPlural(m_context, m_text, m_plural, m_count) : Translation::lookup(m_context, m_text);
    if (m_arguments.isEmpty()) {
        return pattern;
    }
    return Translation::substitute(pattern, m_arguments);
}

namespace Translation
{
QString lookup(const char *context, const char *text)
{
    // gettext answers an empty text with the catalogue's header entry, which must not be shown as
    // a message.
    if (!text || !*text) {
        return QString();
    }
    bindDomainOnce();
    if (!context) {
        const char *translated = dgettext(domain, text);
        return QString::fromUtf8(translated);
    }
    // gettext's msgctxt key: the context, the byte 0x04, then the text.
    const QByteArray key = QByteArray(context) + '\004' + text;
    const char *translated = dgettext(domain, key.constData());
    // gettext returns the very pointer it was given when it has no entry. The key would show the
    // context and the separator byte, so the bare text is returned instead.
    if (translated == key.constData()) {
        return QString::fromUtf8(text);
    }
    return QString::fromUtf8(translated);
}

// Gives an empty string when a form is missing or the singular is empty. The magnitude is taken by
// way of count + 1, so that negating the smallest qlonglong cannot overflow: -3 becomes 2, then 3.
QString lookupPlural(const char *context, const char *singular, const char *plural, qlonglong count)
{
    if (!singular || !*singular || !plural) {
        return QString();
    }
    bindDomainOnce();
    // ngettext takes an unsigned long; a negative count takes the form of its magnitude.
    const unsigned long n = count < 0 ? static_cast<unsigned long>(-(count + 1)) + 1 : static_cast<unsigned long>(count);
    // Only the singular carries the context; the plural is passed bare.
    const QByteArray key = context ? QByteArray(context) + '\004' + singular : QByteArray(singular);
    const char *translated = dngettext(domain, key.constData(), plural, n);
    // Without an entry gettext hands back one of the two pointers it was given.
    if (translated == key.constData()) {
        return QString::fromUtf8(singular);
    }
    // This is either a translation or the untranslated plural, which holds no context and can be
    // shown as it is.
    return QString::fromUtf8(translated);
}

QString catalogueLanguage()
{
    bindDomainOnce();
    // The header entry (msgid "") of the catalogue gettext chose for this run.
    static const char headerKey[] = "";
    const char *header = dgettext(domain, headerKey);
    // The same pointer back means that no catalogue was found.
    if (header == headerKey || !*header) {
        return QString();
    }
    const QStringList lines = QString::fromUtf8(header).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("Language:"))) {
            // Skips the nine characters of "Language:", so "Language: de" gives "de".
            return line.mid(9).trimmed();
        }
    }
    return QString();
}

// A placeholder is one digit: "%12" is %1 followed by "2". A % without a matching argument is
// copied unchanged, so "%1 %3" with the single argument "a" gives "a %3".
QString substitute(const QString &pattern, const QStringList &arguments)
{
    QString result;
    result.reserve(pattern.size() + 16 * arguments.size());
    for (int i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == QLatin1Char('%') && i + 1 < pattern.size()) {
            const int index = pattern.at(i + 1).digitValue();
            if (index >= 1 && index <= arguments.size()) {
                result += arguments.at(index - 1);
                ++i;
                continue;
            }
        }
        result += c;
    }
    return result;
}
}
}
