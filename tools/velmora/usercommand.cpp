/*
 * Shows the user metadata of files and, when options ask for it, changes it first. The options are
 * turned into one Changes value before any file is touched, so a bad value stops the command with
 * nothing changed. The same changes then go to each file in turn, and the file's metadata is
 * printed after them. A file that fails is reported and the run goes on with the next; the exit
 * status remembers the failure.
 */
#include "commands.h"
#include "console.h"
#include "filewalk.h"
#include "parsing.h"

#include "translation_p.h"

#include <velmora/usermetadata.h>
#include <velmora/vocabulary.h>

#include <QLocale>
#include <QUrl>

using namespace Velmora;

namespace
{
void printUserMetaData(const UserMetaData &metaData)
{
    // Whoever set the attributes may have put terminal controls into them.
    QTextStream &out = standardOutput();
    out << terminalSafe(metaData.filePath()) << '\n';
    // Only what the file has: no "Tags:" without tags, no rating of 0 that means none.
    const auto line = [&out](const QString &label, const QString &value) {
        if (!value.isEmpty()) {
            out << "  " << labelled(label, terminalSafe(value)) << '\n';
        }
    };
    line(i18nc("@label user tags of a file", "Tags").toString(), QLocale().createSeparatedList(metaData.tags()));
    // A rating of 0 is turned into an empty string, so that the helper skips it as it does other
    // absent values.
    const int rating = metaData.rating();
    line(i18nc("@label user rating of a file, 0 to 10", "Rating").toString(),
         rating == 0 ? QString() : QLocale().toString(rating));
    line(i18nc("@label user comment of a file", "Comment").toString(), metaData.userComment());
    // toDisplayString() leaves out a password contained in the URL.
    line(PropertyInfo(Property::OriginUrl).displayName(), metaData.originUrl().toDisplayString());
    line(PropertyInfo(Property::OriginEmailSubject).displayName(), metaData.originEmailSubject());
    line(PropertyInfo(Property::OriginEmailSender).displayName(), metaData.originEmailSender());
    line(PropertyInfo(Property::OriginEmailMessageId).displayName(), metaData.originEmailMessageId());
}

// What the options ask for, the same for all files of the run. The set flags are separate from the
// values because a rating of 0 and an empty comment are valid requests and must differ from an
// option that was not given.
struct Changes {
    QStringList addTags;
    QStringList removeTags;
    bool setRating = false;
    int rating = 0;
    bool setComment = false;
    QString comment;
    bool setOriginUrl = false;
    QUrl originUrl;

    // False means that the command only shows the files. A new kind of change must be added here
    // as well, or it is ignored when given alone.
    bool any() const
    {
        return !addTags.isEmpty() || !removeTags.isEmpty() || setRating || setComment || setOriginUrl;
    }
};

// The tags after the changes, from the tags the file has now.
QStringList changedTags(const QStringList &current, const Changes &changes)
{
    // Existing tags keep their order and new ones follow. Removal comes last, so a tag both added
    // and removed ends up absent: from a, b with b, c added and a removed, the result is b, c.
    QStringList wanted = current;
    for (const QString &tag : changes.addTags) {
        if (!wanted.contains(tag)) {
            wanted.append(tag);
        }
    }
    for (const QString &tag : changes.removeTags) {
        wanted.removeAll(tag);
    }
    return wanted;
}

// Applies the changes, stopping at the first the file system refuses, all under
// one lock on the file: concurrent runs (and writers carrying the attributes over
// to a new version of the file) lose none of them, and see none half done.
UserMetaData::Status applyChanges(UserMetaData &metaData, const Changes &changes)
{
    // The tags are read from the locked object inside the callback, not beforehand: the new list
    // is built from the old one, and a tag added by another process in between would otherwise be
    // overwritten.
    const UserMetaData::Status status = metaData.update([&changes](UserMetaData &locked) {
        UserMetaData::Status result = UserMetaData::StatusOk;
        if (!changes.addTags.isEmpty() || !changes.removeTags.isEmpty()) {
            result = locked.setTags(changedTags(locked.tags(), changes));
        }
        // Each step runs only while the result is still StatusOk, so the status returned is that
        // of the first refusal.
        if (result == UserMetaData::StatusOk && changes.setRating) {
            result = locked.setRating(changes.rating);
        }
        if (result == UserMetaData::StatusOk && changes.setComment) {
            result = locked.setUserComment(changes.comment);
        }
        if (result == UserMetaData::StatusOk && changes.setOriginUrl) {
            result = locked.setOriginUrl(changes.originUrl);
        }
        return result;
    });
    // Reported here, so callers only need to note the failure.
    if (status != UserMetaData::StatusOk) {
        reportFileError(metaData.filePath(), UserMetaData::statusText(status));
    }
    return status;
}

// Tags are stored as one comma-separated list, so "a,b" stands for the two tags a and b.
QStringList tagsOf(const QStringList &values)
{
    // Blanks around a tag are trimmed, and empty pieces and repeats are dropped while the order is
    // kept: "b, a" and "a,,c" together give b, a, c. A value of only commas gives no tag and
    // therefore no change.
    QStringList tags;
    for (const QString &value : values) {
        for (const QString &tag : value.split(QLatin1Char(','))) {
            if (!tag.trimmed().isEmpty() && !tags.contains(tag.trimmed())) {
                tags.append(tag.trimmed());
            }
        }
    }
    return tags;
}

// Fills the changes from the parsed options, so it must run after a successful parse. On false the
// error has been printed, and the changes may be partly filled and must not be used.
bool readChanges(const QCommandLineParser &parser, Changes *changes)
{
    changes->addTags = tagsOf(parser.values(QStringLiteral("add-tag")));
    changes->removeTags = tagsOf(parser.values(QStringLiteral("remove-tag")));
    if (parser.isSet(QStringLiteral("rating"))) {
        bool ok = false;
        // toInt() accepts the whole text or nothing: "7" passes, while "7.5", "7 stars" and an
        // empty value leave ok false. The range is tested separately, so 11 and -1 are refused as
        // well.
        changes->rating = parser.value(QStringLiteral("rating")).toInt(&ok);
        if (!ok || changes->rating < 0 || changes->rating > 10) {
            reportError(i18n("The rating must be a whole number from 0 to 10.").toString());
            return false;
        }
        changes->setRating = true;
    }
    if (parser.isSet(QStringLiteral("comment"))) {
        changes->setComment = true;
        changes->comment = parser.value(QStringLiteral("comment"));
    }
    if (parser.isSet(QStringLiteral("origin-url"))) {
        changes->setOriginUrl = true;
        // StrictMode refuses malformed text that the default mode would quietly correct.
        changes->originUrl = QUrl(parser.value(QStringLiteral("origin-url")), QUrl::StrictMode);
        // QUrl calls an empty URL invalid, so emptiness is tested first to let an empty value
        // through.
        if (!changes->originUrl.isEmpty() && !changes->originUrl.isValid()) {
            reportError(i18n("Not a valid URL: %1").subs(parser.value(QStringLiteral("origin-url"))).toString());
            return false;
        }
    }
    return true;
}
}

int runUser(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Shows or changes the user metadata of files: tags, rating, comment, origin.").toString());
    parser.addOptions({
        {QStringLiteral("add-tag"), i18n("Add a tag (may be repeated; \"a,b\" adds two).").toString(), i18nc("@info:shell placeholder in the help", "TAG").toString()},
        {QStringLiteral("remove-tag"), i18n("Remove a tag (may be repeated; \"a,b\" removes two).").toString(), i18nc("@info:shell placeholder in the help", "TAG").toString()},
        {QStringLiteral("rating"), i18n("Set the rating, 0 (none) to 10.").toString(), QStringLiteral("N")},
        {QStringLiteral("comment"), i18n("Set the comment; an empty text removes it.").toString(), i18nc("@info:shell placeholder in the help", "TEXT").toString()},
        {QStringLiteral("origin-url"), i18n("Set the URL the file was downloaded from.").toString(), QStringLiteral("URL")},
    });
    const QString file = i18nc("@info:shell placeholder in the help", "FILE").toString();
    parser.addPositionalArgument(file, i18n("Files to show or change.").toString(), file + QStringLiteral("..."));
    Changes changes;
    // The order matters: readChanges needs the parsed options and runs only if the parse
    // succeeded. Both print their own error. At least one file is required, with no upper limit.
    if (!parseSubcommand(parser, arguments, 1, -1, file) || !readChanges(parser, &changes)) {
        return ExitUsage;
    }
    bool failed = false;
    for (const QString &path : parser.positionalArguments()) {
        // Directories carry user metadata as files do.
        if (!checkReadablePath(path)) {
            failed = true;
            continue;
        }
        UserMetaData metaData(path);
        if (changes.any()) {
            // Asked only when something is to be changed; a plain display goes on without this
            // check.
            if (!metaData.isSupported()) {
                reportFileError(path, i18n("The file system does not support extended attributes").toString());
                failed = true;
                continue;
            }
            if (applyChanges(metaData, changes) != UserMetaData::StatusOk) {
                failed = true;
            }
        }
        // Also reached after a refused change, so that the user still gets the file's metadata
        // along with the error.
        printUserMetaData(metaData);
    }
    return failed ? ExitSomeFileFailed : ExitSuccess;
}
