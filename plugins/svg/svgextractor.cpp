// SVG drawings: the title and description of the drawing (the root's own
// <title> and <desc>) and its size in CSS pixels. A compressed drawing (".svgz")
// is inflated as it is read, within the same bound of XML.

#include "svgextractor_mimetypes.h"

#include "boundedxmlreader.h"
#include "extractorinput_p.h"
#include "gzipsource.h"

#include <velmora/extraction.h>

#include <QFileInfo>
#include <QRegularExpression>

#include <cmath>

namespace Velmora
{
namespace
{
// Drawings with embedded pictures run to some megabytes; metadata comes first.
constexpr qint64 MaxInputBytes = 64 * 1024 * 1024;
constexpr int MaxValueLength = 64 * 1024;
// Larger sizes are no drawing's but an overflow waiting to happen.
constexpr double MaxPixels = 1e9;

const QString SvgNamespace = QStringLiteral("http://www.w3.org/2000/svg");

// Pixels per unit, as CSS defines them (96 per inch).
double pixelsPerUnit(const QString &unit)
{
    if (unit.isEmpty() || unit == QLatin1String("px")) {
        return 1;
    }
    if (unit == QLatin1String("in")) {
        return 96;
    }
    if (unit == QLatin1String("cm")) {
        return 96 / 2.54;
    }
    if (unit == QLatin1String("mm")) {
        return 96 / 25.4;
    }
    if (unit == QLatin1String("pt")) {
        return 96.0 / 72;
    }
    if (unit == QLatin1String("pc")) {
        return 16;
    }
    return 0; // em, ex and percentages depend on what surrounds the drawing
}

// A length in whole pixels, 0 when it has none of its own.
int pixels(const QString &length)
{
    // One per thread: a QRegularExpression takes a lock for every match.
    thread_local const QRegularExpression pattern(
        QStringLiteral("^\\s*([+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][+-]?\\d+)?)\\s*([a-z%]*)\\s*$"));
    const QRegularExpressionMatch match = pattern.match(length);
    if (!match.hasMatch()) {
        return 0;
    }
    const double value = match.captured(1).toDouble() * pixelsPerUnit(match.captured(2));
    return value > 0 && value < MaxPixels ? int(std::lround(value)) : 0;
}

// The width and height a viewBox ("min-x min-y width height") gives.
QPair<int, int> viewBoxSize(const QString &viewBox)
{
    thread_local const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    const QStringList numbers = viewBox.trimmed().split(separators);
    if (numbers.size() != 4) {
        return {0, 0};
    }
    return {pixels(numbers.at(2)), pixels(numbers.at(3))};
}

bool isSvg(const QXmlStreamReader &xml, const char *name)
{
    return xml.name() == QLatin1String(name) && (xml.namespaceUri() == SvgNamespace || xml.namespaceUri().isEmpty());
}

void reportSize(ExtractionResult *result, const QXmlStreamAttributes &attributes)
{
    const QPair<int, int> box = viewBoxSize(attributes.value(QLatin1String("viewBox")).toString());
    // A relative length (a percentage) leaves the viewBox's size as the drawing's own.
    const int ownWidth = pixels(attributes.value(QLatin1String("width")).toString());
    const int ownHeight = pixels(attributes.value(QLatin1String("height")).toString());
    const int width = ownWidth > 0 ? ownWidth : box.first;
    const int height = ownHeight > 0 ? ownHeight : box.second;
    if (width > 0) {
        result->add(Property::Width, width);
    }
    if (height > 0) {
        result->add(Property::Height, height);
    }
}

// The first non-blank one counts; a drawing has one title and one description.
void addText(ExtractionResult *result, Property::Property property, const QString &text, bool *found)
{
    const QString simplified = text.simplified();
    if (!simplified.isEmpty() && !*found) {
        result->add(property, simplified);
        *found = true;
    }
}

// Reads the root element and its children; the rest of the drawing holds no
// metadata of the drawing as a whole. False, after a warning, for no drawing.
bool readDrawing(BoundedXmlReader &reader, ExtractionResult *result)
{
    while (reader.readNext() && !reader.xml().isStartElement()) { }
    const QXmlStreamReader &xml = reader.xml();
    if (!xml.isStartElement() || !isSvg(xml, "svg")) {
        ExtractorInput::warn(result, "Not a readable SVG drawing");
        return false;
    }
    result->addType(Type::Image);
    reportSize(result, xml.attributes());
    bool title = false;
    bool description = false;
    while (reader.readNext()) {
        if (xml.isEndElement()) {
            break; // the root's end
        }
        if (!xml.isStartElement()) {
            continue;
        }
        if (isSvg(xml, "title")) {
            addText(result, Property::Title, reader.readElementText(MaxValueLength), &title);
        } else if (isSvg(xml, "desc")) {
            addText(result, Property::Description, reader.readElementText(MaxValueLength), &description);
        } else {
            reader.skipCurrentElement();
        }
    }
    return true;
}
}

class SvgExtractor : public ExtractorPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_EXTRACTOR_PLUGIN_IID FILE "svgextractor.json")
    Q_INTERFACES(Velmora::ExtractorPlugin)

public:
    explicit SvgExtractor(QObject *parent = nullptr)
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
        const QFileInfo info(result->inputUrl());
        if (!info.isFile()) {
            return;
        }
        std::shared_ptr<GzipStream> gzip;
        BoundedXmlReader reader(gzipOrPlainSource(result->inputUrl(), &gzip), MaxInputBytes);
        // What came before the damage is kept.
        if (!readDrawing(reader, result) || !gzip) {
            return;
        }
        gzip->readToEnd();
        if (gzip->isDamaged()) {
            ExtractorInput::warn(result, "The compressed drawing is damaged");
        }
    }
};
}

#include "svgextractor.moc"
