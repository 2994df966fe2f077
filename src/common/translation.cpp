/*
 * Looks up user-visible messages in a gettext catalogue and fills in their numbered placeholders.
 * A TranslatableMessage gathers arguments through subs() and is translated only in toString(), so
 * the text follows the language in force at that moment. Numbers are already turned into text in
 * subs(), by the default QLocale of that time.
 */
#include "common/translation_p.h"
#include "common/installpaths_p.h"

#include <QFile>
#include <QLocale>

#include <libintl.h>

#include <mutex>

namespace
{
constexpr const char domain[] = "velmora5";

void bindDomainOnce()
{
    static std::once_flag bound;
    std::call_once(bound, [] {
        bindtextdomain(domain, QFile::encodeName(Velmora::InstallPaths::localeDir()).constData());
        // lookup() decodes with fromUtf8(), whatever character set the user's locale has.
        bind_textdomain_codeset(domain, "UTF-8");
    });
}
}

namespace Velmora
{
TranslatableMessage::TranslatableMessage(const char *context, const char *text)
    : m_context(context)
    , m_text(text)
{
}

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
    return subs(QLocale().toString(argument, format, precision < 0 ? 6 : precision));
}

QString TranslatableMessage::toString() const
{
    const QString pattern = Translation::lookup(m_context, m_text);
    if (m_arguments.isEmpty()) {
        return pattern;
    }
    return Translation::substitute(pattern, m_arguments);
}

namespace Translation
{
QString lookup(const char *context, const char *text)
{
    // gettext answers an empty msgid with the catalogue's header, which must not be shown.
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
    // Without a translation dgettext() returns the very pointer it was given; passing that on
    // would show the context and the 0x04 byte.
    if (translated == key.constData()) {
        return QString::fromUtf8(text);
    }
    return QString::fromUtf8(translated);
}

// One pass, so a "%1" inside an argument stays as it is. Only one digit counts: with two
// arguments, "%12" gives the first argument and then "2", while "%3" is copied unchanged.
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
