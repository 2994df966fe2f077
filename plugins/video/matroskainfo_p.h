#ifndef VELMORA_VIDEO_MATROSKAINFO_P_H
#define VELMORA_VIDEO_MATROSKAINFO_P_H

#include <QString>

namespace VelmoraVideo
{
/*
 * The WritingApp of a Matroska or WebM file's segment information, else its
 * MuxingApp, which FFmpeg does not hand on; empty when the file is no Matroska
 * file or names neither within its first 256 KiB.
 */
QString matroskaWritingApplication(const QString &path);
}

#endif
