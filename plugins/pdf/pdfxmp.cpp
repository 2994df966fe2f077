// The XMP packet of a PDF, read through exiv2's parser, the one the PDF writer
// edits it with, so that what one writes the other reads the same way.
#include "pdfxmp_p.h"

#include <exiv2/exiv2.hpp>

namespace VelmoraPdf
{
namespace
{
QString fromStd(const std::string &text)
{
    return QString::fromUtf8(text.data(), int(qMin<size_t>(text.size(), size_t(MaxXmpPacket))));
}

const Exiv2::Xmpdatum *find(const Exiv2::XmpData &xmp, const char *key)
{
    const auto it = xmp.findKey(Exiv2::XmpKey(key));
    return it == xmp.end() ? nullptr : &*it;
}

// A language alternative's default text, else its first; any other value as text.
QString text(const Exiv2::XmpData &xmp, const char *key)
{
    const Exiv2::Xmpdatum *datum = find(xmp, key);
    if (!datum) {
        return QString();
    }
    if (const auto *alternatives = dynamic_cast<const Exiv2::LangAltValue *>(&datum->value())) {
        if (alternatives->value_.empty()) {
            return QString();
        }
        const auto preferred = alternatives->value_.find("x-default");
        return fromStd(preferred != alternatives->value_.end() ? preferred->second
                                                               : alternatives->value_.begin()->second);
    }
    return datum->count() > 1 ? fromStd(datum->toString(0)) : fromStd(datum->toString());
}

// The items of an array, or the one value of a property written as simple text.
QStringList items(const Exiv2::XmpData &xmp, const char *key)
{
    const Exiv2::Xmpdatum *datum = find(xmp, key);
    QStringList values;
    if (datum) {
        const long count = datum->count();
        for (long i = 0; i < count; ++i) {
            values.append(fromStd(datum->toString(i)));
        }
    }
    return values;
}

bool declaresDocumentType(const QByteArray &packet)
{
    return packet.contains("<!DOCTYPE") || packet.contains("<!ENTITY");
}

void ignoreExiv2Message(int, const char *)
{
}
}

void initializeXmpParser()
{
    Exiv2::LogMsg::setHandler(ignoreExiv2Message);
    Exiv2::XmpParser::initialize();
}

XmpValues readXmpPacket(const QByteArray &packet)
{
    if (packet.trimmed().isEmpty() || packet.size() > MaxXmpPacket || declaresDocumentType(packet)) {
        return {};
    }
    initializeXmpParser();
    Exiv2::XmpData xmp;
    try {
        if (Exiv2::XmpParser::decode(xmp, std::string(packet.constData(), size_t(packet.size()))) != 0) {
            return {};
        }
        XmpValues values;
        values.title = text(xmp, "Xmp.dc.title");
        values.description = text(xmp, "Xmp.dc.description");
        values.rights = text(xmp, "Xmp.dc.rights");
        values.usageTerms = text(xmp, "Xmp.xmpRights.UsageTerms");
        values.creators = items(xmp, "Xmp.dc.creator");
        values.subjects = items(xmp, "Xmp.dc.subject");
        values.keywords = text(xmp, "Xmp.pdf.Keywords");
        values.publishers = items(xmp, "Xmp.dc.publisher");
        values.languages = items(xmp, "Xmp.dc.language");
        values.creatorTool = text(xmp, "Xmp.xmp.CreatorTool");
        values.producer = text(xmp, "Xmp.pdf.Producer");
        values.createDate = text(xmp, "Xmp.xmp.CreateDate");
        return values;
    } catch (const std::exception &) {
        return {};
    }
}
}
