/*
 * Writes name=value properties into one file, or lists the properties that can be written there.
 * Checks run from the cheapest to the most specific: the arguments, access to the file, the
 * writers for its MIME type, then whether these store the properties asked for. Only when all have
 * passed are the values gathered into one WriteData and handed to the writers together. Usage
 * errors and file failures return different exit codes.
 */
#include "commands.h"
#include "console.h"
#include "filewalk.h"
#include "mimedetection.h"
#include "parsing.h"
#include "propertyvalues.h"
#include "writerrun.h"

#include "translation_p.h"

#include <velmora/writing.h>

using namespace Velmora;

namespace
{
// A checked argument: a known property with the value already converted for it.
struct Assignment {
    PropertyInfo property;
    QVariant value;
};

// Every name=value argument checked before anything is written.
bool parseAssignments(const QStringList &arguments, QVector<Assignment> *assignments)
{
    // Errors are collected rather than returned at once, so that one run names every bad argument.
    // Valid assignments are appended even when others fail, so the list may be used only if the
    // result is true.
    bool ok = true;
    for (const QString &argument : arguments) {
        // Only the first equals sign separates, so a value may contain more of them: "title=a=b"
        // gives the name "title" and the value "a=b".
        const int equals = argument.indexOf(QLatin1Char('='));
        if (equals < 0) {
            reportError(i18n("\"%1\" gives no value; write name=value.").subs(argument).toString());
            ok = false;
            continue;
        }
        const QString name = argument.left(equals);
        const PropertyInfo property(propertyFromUserName(name));
        if (property.property() == Property::Empty) {
            reportError(i18n("Unknown property \"%1\"; \"velmora properties\" lists the names.").subs(name).toString());
            ok = false;
            continue;
        }
        QString error;
        const QVariant value = valueFromText(property, argument.mid(equals + 1), &error);
        // An invalid QVariant is the sign of failure, with the reason in error; an empty text
        // would still be a valid variant.
        if (!value.isValid()) {
            reportError(error);
            ok = false;
            continue;
        }
        assignments->append({property, value});
    }
    return ok;
}

// "velmora write --list FILE": name and label of every property the file's writers store.
int listWritable(const QString &path, const QString &mimetype, const QList<Writer *> &writers)
{
    QList<Property::Property> writable;
    // Without an answer from the writers there is nothing to list, so this is a failure here,
    // while checkWritable lets the same case pass.
    if (!writablePropertiesOf(writers, mimetype, &writable)) {
        reportFileError(path, i18n("The writers of type %1 do not tell which properties they write").subs(mimetype).toString());
        return ExitSomeFileFailed;
    }
    for (Property::Property property : qAsConst(writable)) {
        const PropertyInfo info(property);
        // A tab separates the two columns, so that scripts can cut out the name.
        standardOutput() << info.name() << '\t' << info.displayName() << '\n';
    }
    return ExitSuccess;
}

// Names every assignment the writers cannot store; true when all of them can (or the writers do not say).
bool checkWritable(const QString &path, const QString &mimetype, const QList<Writer *> &writers, const QVector<Assignment> &assignments)
{
    QList<Property::Property> writable;
    // Not knowing is no reason to refuse: the write is tried, and its status tells the outcome.
    if (!writablePropertiesOf(writers, mimetype, &writable)) {
        return true;
    }
    bool ok = true;
    // Goes through all assignments instead of stopping at the first, so that the user sees every
    // property to drop.
    for (const Assignment &assignment : assignments) {
        if (!writable.contains(assignment.property.property())) {
            reportFileError(path, i18n("%1 is not writable in files of type %2; \"velmora write --list FILE\" lists what is.")
                                      .subs(assignment.property.name())
                                      .subs(mimetype)
                                      .toString());
            ok = false;
        }
    }
    return ok;
}
}

int runWrite(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        i18n(
            "Writes properties into a file, by their vocabulary names or labels.\n"
            "Values: text as it is; whole numbers and numbers with a point (3, -1.5), within the property's range\n"
            "(a rating 0 to 10, a latitude -90 to 90, a longitude -180 to 180, counts from 0); dates and times as %1.\n"
            "\"velmora properties\" shows what kind of value each property takes.")
            .subs(dateTimeForms())
            .toString());
    const QCommandLineOption list(QStringLiteral("list"), i18n("List the properties the file's writers can write, and write nothing.").toString());
    parser.addOption(list);
    parser.addPositionalArgument(i18nc("@info:shell placeholder in the help", "FILE").toString(), i18n("The file to change.").toString());
    const QString assignmentSyntax = i18nc("@info:shell placeholder in the help", "name=value").toString();
    parser.addPositionalArgument(assignmentSyntax, i18n("Properties to write; a name given twice writes several values.").toString(),
                                 assignmentSyntax + QStringLiteral("..."));
    // Only the file is required at this point, because how many more arguments are right depends
    // on --list.
    if (!parseSubcommand(parser, arguments, 1, -1, i18nc("@info:shell placeholder in the help", "FILE").toString())) {
        return ExitUsage;
    }
    const QStringList positional = parser.positionalArguments();
    // A file alone must come with --list, and assignments must come without it. "--list FILE"
    // compares true with true and passes; "FILE" alone and "--list FILE title=x" both compare
    // unequal and are refused.
    if (parser.isSet(list) != (positional.size() == 1)) {
        reportError(i18n("Wrong number of arguments; see \"%1 --help\".").subs(QStringLiteral("velmora write")).toString());
        return ExitUsage;
    }
    QVector<Assignment> assignments;
    // With --list nothing follows the file, so mid(1) is empty and the list of assignments stays
    // empty.
    if (!parseAssignments(positional.mid(1), &assignments)) {
        return ExitUsage;
    }
    const QString path = positional.first();
    if (!checkReadableFile(path)) {
        return ExitSomeFileFailed;
    }
    // Listing changes nothing, so it also works on a file the user may only read.
    if (!parser.isSet(list) && !checkWritableFile(path)) {
        return ExitSomeFileFailed;
    }
    // The type selects the writers and is passed on to the later steps, so that all of them work
    // from the same detection.
    const QString mimetype = MimeDetector().mimeTypeOf(path);
    const WriterCollection collection;
    const QList<Writer *> writers = collection.fetchWriters(mimetype);
    if (writers.isEmpty()) {
        reportFileError(path, i18n("No writer can change files of type %1").subs(mimetype).toString());
        return ExitSomeFileFailed;
    }
    if (parser.isSet(list)) {
        return listWritable(path, mimetype, writers);
    }
    // One property that cannot be stored stops the whole command before the writers run, so the
    // others are not written without it.
    if (!checkWritable(path, mimetype, writers, assignments)) {
        return ExitSomeFileFailed;
    }
    WriteData data(path, mimetype);
    // Added in the order of the command line, one call for each value; a name given twice is added
    // twice.
    for (const Assignment &assignment : assignments) {
        data.add(assignment.property.property(), assignment.value);
    }
    QStringList messages;
    const WriteStatus status = runWriters(writers, data, &messages);
    // Printed whatever the status is, since a run that succeeds may have left messages too. They
    // do not affect the exit code, which depends on the status alone.
    for (const QString &message : qAsConst(messages)) {
        reportError(message);
    }
    if (!status.isOk()) {
        reportFileError(path, status.errorString());
        return ExitSomeFileFailed;
    }
    return ExitSuccess;
}
