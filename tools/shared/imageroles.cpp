/*
 * Translates picture roles to and from their command-line names. One table serves both directions
 * and the list of names, so a role added there is known to all three functions at once.
 */
#include "imageroles.h"

using Velmora::EmbeddedImageData;

namespace
{
struct RoleName {
    EmbeddedImageData::ImageType role;
    const char *name;
};

// Searches take the first match, so roles and names must each stay unique; the order here is also
// the order in which imageRoleNames() lists them.
const RoleName roleNames[] = {
    {EmbeddedImageData::Other, "other"},
    {EmbeddedImageData::FileIcon, "file-icon"},
    {EmbeddedImageData::OtherFileIcon, "other-file-icon"},
    {EmbeddedImageData::FrontCover, "front-cover"},
    {EmbeddedImageData::BackCover, "back-cover"},
    {EmbeddedImageData::LeafletPage, "leaflet-page"},
    {EmbeddedImageData::Media, "media"},
    {EmbeddedImageData::LeadArtist, "lead-artist"},
    {EmbeddedImageData::Artist, "artist"},
    {EmbeddedImageData::Conductor, "conductor"},
    {EmbeddedImageData::Band, "band"},
    {EmbeddedImageData::Composer, "composer"},
    {EmbeddedImageData::Lyricist, "lyricist"},
    {EmbeddedImageData::RecordingLocation, "recording-location"},
    {EmbeddedImageData::DuringRecording, "during-recording"},
    {EmbeddedImageData::DuringPerformance, "during-performance"},
    {EmbeddedImageData::MovieScreenCapture, "movie-screen-capture"},
    {EmbeddedImageData::ColouredFish, "coloured-fish"},
    {EmbeddedImageData::Illustration, "illustration"},
    {EmbeddedImageData::BandLogo, "band-logo"},
    {EmbeddedImageData::PublisherLogo, "publisher-logo"},
};
}

QString imageRoleName(EmbeddedImageData::ImageType role)
{
    for (const RoleName &entry : roleNames) {
        if (entry.role == role) {
            return QString::fromLatin1(entry.name);
        }
    }
    // A role outside the table is named by its number in hexadecimal: 0xff gives "image-ff". The
    // unsigned cast avoids a minus sign for large values. Such a name is for display, as
    // imageRoleFromName() does not take it back.
    return QStringLiteral("image-%1").arg(quint32(role), 0, 16);
}

bool imageRoleFromName(const QString &name, EmbeddedImageData::ImageType *role)
{
    // The comparison is exact, so "Front-Cover" is unknown; on failure the caller's role is left
    // untouched.
    for (const RoleName &entry : roleNames) {
        if (name == QLatin1String(entry.name)) {
            *role = entry.role;
            return true;
        }
    }
    return false;
}

QStringList imageRoleNames()
{
    QStringList names;
    for (const RoleName &entry : roleNames) {
        names.append(QString::fromLatin1(entry.name));
    }
    return names;
}
