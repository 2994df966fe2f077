#ifndef VELMORA_WRITTENVALUES_P_H
#define VELMORA_WRITTENVALUES_P_H

#include <velmora/extraction.h>
#include <velmora/velmora_export.h>
#include <velmora/writestatus.h>

#include <QString>
#include <QStringList>

namespace Velmora
{
/**
 * How writer plug-ins read the values handed to them, and report what they
 * refuse, the same way in every writer. Exported for the library's own
 * plug-ins; not a public interface.
 */
namespace WrittenValues
{
/// The newest value of @p property as text, trimmed; empty when none was given.
VELMORA_EXPORT QString newestText(const PropertyValueMap &properties, Property::Property property);

/**
 * Every value of @p property as texts, oldest first (the map holds the newest
 * first), a list value counting item by item; trimmed, without empty texts or
 * repetitions.
 */
VELMORA_EXPORT QStringList texts(const PropertyValueMap &properties, Property::Property property);

/// Whether the newest value of @p property is an empty text, which asks for the property's removal.
VELMORA_EXPORT bool isRemoval(const PropertyValueMap &properties, Property::Property property);

/**
 * A write refused with @p code. The @p reason is for whoever debugs it (a debug
 * message); the status carries only the code, which the library describes in the
 * user's language.
 */
VELMORA_EXPORT WriteStatus refusal(WriteStatus::Code code, const QString &reason);
}
}

#endif
