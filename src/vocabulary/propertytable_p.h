#ifndef VELMORA_PROPERTYTABLE_P_H
#define VELMORA_PROPERTYTABLE_P_H

#include "pluginsupport/translation_p.h"

#include <velmora/vocabulary.h>


namespace Velmora
{
using Formatter = QString (*)(const QVariant &value);

struct PropertyRow {
    Property::Property property;
    bool shouldBeIndexed;
    QString name;
    const char *labelContext; // null for the fallback row
    const char *label;
    QMetaType::Type valueType;
    Formatter formatter;
};

namespace PropertyTable
{
const PropertyRow *fallback();
// The row of a property; the fallback row for 0 and for values outside the table.
const PropertyRow *rowFor(Property::Property property);
// The 78 rows in table order.
const PropertyRow *begin();
const PropertyRow *end();
int size();
}
}

#endif
