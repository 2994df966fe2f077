/*
 * Reads an embedded picture out of a file or puts one in. runCover() checks the whole command line
 * before either action touches a file, then hands over to getCover() or setCover(). Reading picks
 * one picture and sends its bytes to a new file or to standard output; writing accepts only data
 * recognised as an image and confirms the result by the writers' status or by reading the picture
 * back. Problems with files give ExitSomeFileFailed, wrong usage gives ExitUsage.
 */
#include "commands.h"
#include "console.h"
#include "filewalk.h"
#include "imageroles.h"
#include "outputfiles.h"
#include "parsing.h"
#include "qtcatalogues.h"

#include "translation_p.h"

#include <velmora/embeddedimagedata.h>

#include <QFile>
#include <QMimeDatabase>

#include <cstdio>

using namespace Velmora;

namespace
{
// The 21 lowest bits set, for a request that names no role.
constexpr EmbeddedImageData::ImageTypes allRoles = EmbeddedImageData::ImageTypes(0x1FFFFF);

// The picture of the role asked for; without one, the front cover when there is
// one, else the picture of the lowest role.
bool pickCover(const QMap<EmbeddedImageData::ImageType, QByteArray> &images, const EmbeddedImageData::ImageType *role,
               QByteArray *bytes)
{
    if (role) {
        *bytes = images.value(*role);
        // Asked of the map and not of the bytes, so that a missing role is told apart from a
        // picture that is present but empty.
        return images.contains(*role);
    }
    if (images.contains(EmbeddedImageData::FrontCover)) {
        *bytes = images.value(EmbeddedImageData::FrontCover);
        return true;
    }
    // Must come before first(), which needs a map with at least one entry. The map is sorted by
    // key, so its first entry has the lowest role.
    if (images.isEmpty()) {
        return false;
    }
    *bytes = images.first();
    return true;
}

bool writeToStandardOutput(const QByteArray &bytes)
{
    QFile file;
    // A short write counts as a failure too, and the flush brings out errors that buffering would
    // hide until later. The bytes bypass the text stream of standardOutput(), so no text may be
    // waiting there when this runs.
    if (!file.open(stdout, QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        reportFileError(QStringLiteral("-"), fileErrorText(file));
        // Told: the check of standard output at the end need not tell it again.
        std::clearerr(stdout);
        return false;
    }
    return true;
}

bool writeOut(const QString &out, const QByteArray &bytes)
{
    if (out.isEmpty()) {
        return writeToStandardOutput(bytes);
    }
    QString error;
    if (!writeNewFile(out, bytes, &error)) {
        reportFileError(out, error);
        return false;
    }
    return true;
}

int getCover(const QString &path, const QString &out, const EmbeddedImageData::ImageType *role)
{
    // Checked before the file is looked at; an output file named by the user makes the terminal
    // irrelevant.
    if (out.isEmpty() && standardOutputIsTerminal()) {
        reportError(i18n("Refusing to write picture bytes to a terminal; give an output file.").toString());
        return ExitUsage;
    }
    if (!checkReadableFile(path)) {
        return ExitSomeFileFailed;
    }
    QByteArray bytes;
    // With a role, only that one is requested, so pickCover() cannot fall back to another picture.
    if (!pickCover(EmbeddedImageData().imageData(path, role ? EmbeddedImageData::ImageTypes(*role) : allRoles), role,
                   &bytes)) {
        reportFileError(path,
                        role ? i18n("No embedded picture of role %1").subs(imageRoleName(*role)).toString()
                             : i18n("No embedded picture").toString());
        return ExitSomeFileFailed;
    }
    return writeOut(out, bytes) ? ExitSuccess : ExitSomeFileFailed;
}

int setCover(const QString &path, const QString &imagePath, EmbeddedImageData::ImageType role)
{
    // All three checks come before the first write, so a bad image path leaves the target file
    // untouched.
    if (!checkReadableFile(path) || !checkReadableFile(imagePath) || !checkWritableFile(path)) {
        return ExitSomeFileFailed;
    }
    QFile image(imagePath);
    if (!image.open(QIODevice::ReadOnly)) {
        reportFileError(imagePath, fileErrorText(image));
        return ExitSomeFileFailed;
    }
    const QByteArray bytes = image.readAll();
    // Players show only pictures; anything else would sit in the file as a broken cover.
    const QMimeType type = QMimeDatabase().mimeTypeForData(bytes);
    // The type comes from the content, not the name: a text file called cover.jpg is refused, and
    // so is an empty file, whose type is application/x-zerosize.
    if (!type.name().startsWith(QLatin1String("image/"))) {
        reportFileError(imagePath, i18n("Not a picture (its content is %1)").subs(type.name()).toString());
        return ExitSomeFileFailed;
    }
    QMap<EmbeddedImageData::ImageType, QByteArray> images{{role, bytes}};
    EmbeddedImageData embedded;
    embedded.writeImageData(path, images);
    const WriteStatus status = embedded.writeStatus();
    // The status has three outcomes: a failure ends here, a success needs no more proof, and
    // anything else is settled by the comparison below.
    if (status.isFailure()) {
        reportFileError(path, status.errorString());
        return ExitSomeFileFailed;
    }
    // Writers that tell nothing: read the picture again to know.
    if (!status.isOk() && embedded.imageData(path, role).value(role) != bytes) {
        // Reached only when the writers gave no verdict and the picture read back under this role
        // differs from the bytes given.
        reportFileError(path, i18n("The picture could not be written").toString());
        return ExitSomeFileFailed;
    }
    return ExitSuccess;
}
}

int runCover(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Reads or replaces the embedded cover picture of a file.\n"
                                          "  velmora cover get FILE [OUT]    (OUT omitted: standard output)\n"
                                          "  velmora cover set FILE IMAGE [--role ROLE]")
                                         .toString());
    const QCommandLineOption roleOption(QStringLiteral("role"),
                                        i18n("Role of the picture to get or set (set: front-cover when not given): %1.")
                                            .subs(imageRoleNames().join(QStringLiteral(", ")))
                                            .toString(),
                                        i18nc("@info:shell placeholder in the help", "ROLE").toString());
    parser.addOption(roleOption);
    parser.addPositionalArgument(QStringLiteral("get|set"), i18n("What to do.").toString());
    if (!parseSubcommand(parser, arguments, 2, 3, i18nc("@info:shell placeholder in the help", "FILE").toString())) {
        return ExitUsage;
    }
    const QStringList positional = parser.positionalArguments();
    const QString action = positional.first();
    const bool get = action == QLatin1String("get");
    // The action itself counts as a positional argument, so "set" needs exactly three: "cover set
    // FILE" has two and is refused, while "cover get FILE" passes.
    if (!get && (action != QLatin1String("set") || positional.size() != 3)) {
        reportError(i18n("Use \"velmora cover get FILE [OUT]\" or \"velmora cover set FILE IMAGE\".").toString());
        return ExitUsage;
    }
    // This default serves "set" alone; "get" uses the variable only when --role was given.
    EmbeddedImageData::ImageType role = EmbeddedImageData::FrontCover;
    if (parser.isSet(roleOption) && !imageRoleFromName(parser.value(roleOption), &role)) {
        reportError(i18n("Unknown picture role \"%1\"; the roles are: %2.")
                        .subs(parser.value(roleOption))
                        .subs(imageRoleNames().join(QStringLiteral(", ")))
                        .toString());
        return ExitUsage;
    }
    if (get) {
        // value(2) is an empty string when OUT is omitted, which getCover() takes as standard
        // output. The null pointer tells it that no role was asked for, so pickCover() may choose:
        // a file holding only a back cover still gives a picture, whereas --role front-cover on it
        // fails.
        return getCover(positional.at(1), positional.value(2), parser.isSet(roleOption) ? &role : nullptr);
    }
    // at(2) is within range here because the check above let "set" through only with three
    // arguments.
    return setCover(positional.at(1), positional.at(2), role);
}
