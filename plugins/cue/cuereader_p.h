#ifndef VELMORA_CUE_CUEREADER_P_H
#define VELMORA_CUE_CUEREADER_P_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace VelmoraCue
{
// The most of a file read: a cue sheet of 99 tracks takes a few kilobytes.
constexpr qint64 MaxFileBytes = 1024 * 1024;

/**
 * Decodes a line in each of the encodings the reader meets, for a helper to
 * call before it is confined. In sanitized builds (tests), the undefined
 * behaviour checker tells an object's dynamic type (a Qt text codec's) by
 * probing its memory through a pipe, which the sandbox refuses; a type checked
 * once before is known without a probe.
 */
void prepareDecoding();

/**
 * Reads the cue sheet @p bytes (UTF-8, UTF-16 or UTF-32 by its byte-order mark,
 * else UTF-8 when valid, else Latin-1) and returns its metadata keyed by
 * canonical property names: the disc's title as title and album, its performer,
 * songwriter as composer, genre and year ("REM GENRE", "REM DATE") and, when
 * @p withText, one line per track as "text": its title, then its performer when
 * it has one. Returns false and sets @p error when libcue cannot parse it;
 * @p properties is then left unchanged.
 */
bool extractCueMetadata(const QByteArray &bytes, bool withText, QJsonObject *properties, QString *error);

/// The same for the file open on @p fd (read from offset 0, at most MaxFileBytes).
bool extractCueMetadata(int fd, bool withText, QJsonObject *properties, QString *error);

/// The same for the file at @p path, opened read-only.
bool extractCueMetadata(const QString &path, bool withText, QJsonObject *properties, QString *error);
}

#endif
