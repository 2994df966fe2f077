/*
 * Extracts two versions of a file and compares the results. checkFor() binds compare() to the data
 * of one write; compare() runs the same extractors over both paths through readWith(), then
 * firstDifference() looks for a property outside the permitted list whose values changed. The
 * types are compared separately, as a whole list.
 */
#include "pluginsupport/readback_p.h"

#include "pluginsupport/logging_p.h"
#include "pluginsupport/translation_p.h"

#include <velmora/vocabulary.h>

#include <algorithm>

namespace Velmora
{
namespace
{
struct Reading {
    PropertyValueMap properties;
    QList<Type::Type> types;
};

Reading readWith(const QList<Extractor *> &extractors, const QString &path, const QString &mimetype)
{
    // All extractors add to this one result, so a property is compared by its values from all of
    // them together. Only metadata is requested.
    SimpleExtractionResult result(path, mimetype, ExtractionResult::ExtractMetaData);
    for (Extractor *extractor : extractors) {
        extractor->extract(&result);
    }
    return {result.properties(), result.types()};
}

// The first property, in table order, whose values differ between the two maps.
Property::Property firstDifference(const PropertyValueMap &before, const PropertyValueMap &after,
                                   const QList<Property::Property> &changed)
{
    // The keys of both maps are joined, so a property that vanished is found as well as one that
    // appeared: with title and artist before, title and album after, three properties are checked.
    QList<Property::Property> properties = before.uniqueKeys();
    for (Property::Property property : after.uniqueKeys()) {
        if (!properties.contains(property)) {
            properties.append(property);
        }
    }
    std::sort(properties.begin(), properties.end());
    for (Property::Property property : properties) {
        // A key missing from one map gives an empty list there, which differs from any list with
        // values. Order counts too: the same two values swapped are a difference.
        if (!changed.contains(property) && before.values(property) != after.values(property)) {
            return property;
        }
    }
    return Property::Empty;
}
}

WriteStatus ReadBack::compare(const QString &original, const QString &newVersion, const QString &mimetype,
                              const QList<Property::Property> &changed)
{
    const ExtractorCollection collection;
    const QList<Extractor *> extractors = collection.fetchExtractors(mimetype);
    // Without an extractor nothing can be compared, and the new version is accepted.
    if (extractors.isEmpty()) {
        return WriteStatus();
    }
    const Reading before = readWith(extractors, original, mimetype);
    const Reading after = readWith(extractors, newVersion, mimetype);
    const Property::Property differing = firstDifference(before.properties, after.properties, changed);
    if (differing == Property::Empty && before.types == after.types) {
        return WriteStatus();
    }
    // Property::Empty stands for "no property differs", so reaching this line with it means that
    // only the type lists disagree.
    const QString name = differing == Property::Empty ? QStringLiteral("type") : PropertyInfo(differing).name();
    qCDebug(VELMORA_LOG) << "The new version reads differently:" << name << before.properties.values(differing)
                         << after.properties.values(differing);
    return WriteStatus(WriteStatus::Failed,
                       i18n("The new version would change %1, which was not asked for; the file is left unchanged")
                           .subs(name)
                           .toString());
}

std::function<WriteStatus(const QString &)> ReadBack::checkFor(const WriteData &data)
{
    // The lambda keeps its own WriteData, so it can run after the caller's object is gone. Every
    // property key present in the data counts as changed.
    return [data](const QString &newVersion) {
        return compare(data.inputUrl(), newVersion, data.inputMimetype(), data.properties().uniqueKeys());
    };
}
}
