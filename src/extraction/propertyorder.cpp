#include "vocabulary/propertytable_p.h"

#include <velmora/extraction.h>

#include <algorithm>

namespace Velmora
{
QVector<PropertyValues> propertiesInTableOrder(const PropertyValueMap &properties)
{
    QVector<PropertyValues> ordered;
    // Keys come grouped, each group newest first: one pass reverses every group.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        if (ordered.isEmpty() || ordered.last().first != it.key()) {
            ordered.append({it.key(), QVariantList()});
        }
        ordered.last().second.prepend(it.value());
    }
    // Values reported under no property (or one outside the table) go last.
    const auto tableIndex = [](Property::Property property) {
        const PropertyRow *row = PropertyTable::rowFor(property);
        return row == PropertyTable::fallback() ? PropertyTable::size() : int(row - PropertyTable::begin());
    };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&tableIndex](const PropertyValues &a, const PropertyValues &b) { return tableIndex(a.first) < tableIndex(b.first); });
    return ordered;
}
}
