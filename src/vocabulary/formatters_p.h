#ifndef VELMORA_FORMATTERS_P_H
#define VELMORA_FORMATTERS_P_H

#include <QString>
#include <QVariant>

namespace Velmora
{
// The display formatters named by the property table. Each call builds its
// locale and translations afresh, so a change of language shows at once.
namespace Formatters
{
QString plainFormatter(const QVariant &value);
QString replayGainFormatter(const QVariant &value);
QString dateTimeFormatter(const QVariant &value);
QString durationFormatter(const QVariant &value);
QString bitRateFormatter(const QVariant &value);
QString sampleRateFormatter(const QVariant &value);
QString orientationFormatter(const QVariant &value);
QString flashFormatter(const QVariant &value);
QString gpsCoordinateFormatter(const QVariant &value);
QString gpsAltitudeFormatter(const QVariant &value);
QString focalLengthFormatter(const QVariant &value);
QString frameRateFormatter(const QVariant &value);
QString exposureTimeFormatter(const QVariant &value);
QString exposureBiasFormatter(const QVariant &value);
QString aspectRatioFormatter(const QVariant &value);
QString fNumberFormatter(const QVariant &value);
}
}

#endif
