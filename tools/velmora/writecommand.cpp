#include "commands.h"
#include "console.h"
#include "filewalk.h"
#include "mimedetection.h"
#include "parsing.h"

#include "common/translation_p.h"

#include <velmora/writing.h>

#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

using namespace Velmora;

namespace
{
struct Assignment {
    PropertyInfo property;
    QVariant value;
};

// A value given on the command line, converted to the property's value type.
bool convertValue(const PropertyInfo &property, const QString &text, QVariant *value)
{
    bool ok = true;
    switch (property.valueType()) {
    case QVariant::Int:
        *value = text.toInt(&ok);
        break;
    case QVariant::Double:
        *value = text.toDouble(&ok);
        break;
    case QVariant::DateTime: {
        const QDateTime dateTime = QDateTime::fromString(text, Qt::ISODate);
        ok = dateTime.isValid();
        *value = dateTime;
        break;
    }
    case QVariant::Url: {
        const QUrl url(text, QUrl::StrictMode);
        ok = url.isValid();
        *value = url;
        break;
    }
    default:
        *value = text;
    }
    return ok;
}

// Every name=value argument checked before anything is written.
bool parseAssignments(const QStringList &arguments, QVector<Assignment> *assignments)
{
    bool ok = true;
    for (const QString &argument : arguments) {
        const int equals = argument.indexOf(QLatin1Char('='));
        const QString name = argument.left(equals);
        const PropertyInfo property = PropertyInfo::fromName(name);
        if (equals <= 0 || property.name() != name) {
            reportError(i18n("Unknown property \"%1\"; \"velmora properties\" lists the names.").subs(name).toString());
            ok = false;
            continue;
        }
        QVariant value;
        if (!convertValue(property, argument.mid(equals + 1), &value)) {
            reportError(i18n("\"%1\" is not a valid value for %2 (%3 expected).")
                            .subs(argument.mid(equals + 1))
                            .subs(name)
                            .subs(QString::fromLatin1(QVariant::typeToName(property.valueType())))
                            .toString());
            ok = false;
            continue;
        }
        assignments->append({property, value});
    }
    return ok;
}

struct FileState {
    qint64 size;
    QDateTime modified;
    bool operator==(const FileState &other) const
    {
        return size == other.size && modified == other.modified;
    }
};

FileState stateOf(const QString &path)
{
    const QFileInfo info(path);
    return {info.size(), info.lastModified()};
}
}

int runWrite(const QStringList &arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(i18n("Writes properties into a file, by their vocabulary names.").toString());
    parser.addPositionalArgument(QStringLiteral("FILE"), i18n("The file to change.").toString());
    parser.addPositionalArgument(QStringLiteral("name=value"), i18n("Properties to write; a name given twice writes several values.").toString(),
                                 QStringLiteral("name=value..."));
    if (!parseSubcommand(parser, arguments, 2)) {
        return ExitUsage;
    }
    const QStringList positional = parser.positionalArguments();
    QVector<Assignment> assignments;
    if (!parseAssignments(positional.mid(1), &assignments)) {
        return ExitUsage;
    }
    const QString path = positional.first();
    if (!checkReadableFile(path)) {
        return ExitSomeFileFailed;
    }
    if (!QFileInfo(path).isWritable()) {
        reportFileError(path, i18n("Permission denied").toString());
        return ExitSomeFileFailed;
    }
    const QString mimetype = MimeDetector().mimeTypeOf(path);
    const WriterCollection collection;
    const QList<Writer *> writers = collection.fetchWriters(mimetype);
    if (writers.isEmpty()) {
        reportFileError(path, i18n("No writer can change files of type %1").subs(mimetype).toString());
        return ExitSomeFileFailed;
    }
    WriteData data(path, mimetype);
    for (const Assignment &assignment : assignments) {
        data.add(assignment.property.property(), assignment.value);
    }
    const FileState before = stateOf(path);
    bool reported = false;
    for (Writer *writer : writers) {
        writer->write(data);
        const WriteStatus status = writer->status();
        if (status.isFailure()) {
            reportFileError(path, status.errorString());
            return ExitSomeFileFailed;
        }
        reported = reported || status.isOk();
    }
    // Writers that tell nothing leave one clue: a file left as it was means nothing was written.
    if (!reported && stateOf(path) == before) {
        reportFileError(path, i18n("The file was not changed; it may be damaged or of a kind the writers cannot handle").toString());
        return ExitSomeFileFailed;
    }
    return ExitSuccess;
}
