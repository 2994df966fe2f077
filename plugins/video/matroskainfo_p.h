#ifndef VELMORA_VIDEO_MATROSKAINFO_P_H
#define VELMORA_VIDEO_MATROSKAINFO_P_H

#include <QByteArray>
#include <QString>

namespace VelmoraVideo
{
/// The start of a file that holds its segment information: every writer puts the
/// Info element before the first cluster, well within this.
constexpr int MatroskaHeadSize = 256 * 1024;

/*
 * The WritingApp of a Matroska or WebM file's segment information, else its
 * MuxingApp, which FFmpeg does not hand on, from the first bytes of the file
 * (at most MatroskaHeadSize are looked at); empty when they are no Matroska file
 * or name neither.
 */
QString matroskaWritingApplication(const QByteArray &head);
}

#endif
