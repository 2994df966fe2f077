#ifndef VELMORA_VIDEO_VIDEOEXTRACTOR_P_H
#define VELMORA_VIDEO_VIDEOEXTRACTOR_P_H

#include <QJsonObject>
#include <QString>

namespace VelmoraVideo
{
/**
 * Sets the reader up before the helper confines itself (what it builds or loads
 * once, how much it logs). The helper links one reader: FFmpeg's
 * (videoextractor.cpp) or MediaInfoLib's (mediainforeader.cpp).
 */
void prepareReader();

/**
 * Reads the container of the local file at @p path (FFmpeg: headers and packet
 * parsers only, no frame is ever decoded, no protocol but "file" is allowed;
 * MediaInfoLib: headers only, fed through a buffer) and returns its metadata keyed by canonical property names, with
 * "typeInfo" set to "Video", or to "Audio" for a file without a video stream
 * (a cover picture does not count). Numbers are JSON numbers, creationDate an ISO
 * date-time in UTC. Returns false and sets @p error when the file cannot be
 * opened or is not a container of a served format; @p properties is then left
 * unchanged. Both pointers must be non-null.
 */
bool extractVideoMetadata(const QString &path, QJsonObject *properties, QString *error);

/**
 * The same for the file open on @p fd (read from its current offset, seeked
 * freely), which @p path only names: nothing is opened.
 */
bool extractVideoMetadata(int fd, const QString &path, QJsonObject *properties, QString *error);
}

#endif
