#include "common/helpermanifest_p.h"

#include "pluginsupport/logging_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

namespace Velmora
{
namespace
{
const QString manifestName()
{
    return QStringLiteral("manifest.json");
}
}

bool HelperManifest::isPresent(const QString &helperDir, Presence presence)
{
    const QDir::Filters filters = presence == Presence::FileEntry ? QDir::Files : QDir::AllEntries | QDir::NoDotAndDotDot;
    // Listing and comparing keeps the test exact (case-sensitive) on every file system.
    return QDir(helperDir).entryList(filters | QDir::Hidden | QDir::System).contains(manifestName());
}

std::optional<HelperManifest> HelperManifest::find(const QString &helperDir, Presence presence)
{
    if (!isPresent(helperDir, presence)) {
        return std::nullopt;
    }
    return read(helperDir);
}

HelperManifest HelperManifest::read(const QString &helperDir)
{
    QFile file(QDir(helperDir).filePath(manifestName()));
    // An unreadable manifest (a directory, say) reads as empty and fails as "not an object" below.
    const QByteArray contents = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const QJsonDocument document = QJsonDocument::fromJson(contents);
    if (!document.isObject()) {
        qCDebug(VELMORA_LOG) << "Manifest does not seem to be a valid JSON Object";
        return {};
    }
    const QJsonObject root = document.object();
    HelperManifest manifest;
    const QJsonArray types = root.value(QLatin1String("mimetypes")).toArray();
    for (const QJsonValue &type : types) {
        manifest.mimetypes.append(type.toString());
    }
    manifest.program = resolveProgram(helperDir, root.value(QLatin1String("main")).toString());
    // Opt-ins of newer helpers: only a JSON true counts, anything else keeps the old exchange.
    manifest.longLived = root.value(QLatin1String("longLived")).toBool(false);
    manifest.extractionFlags = root.value(QLatin1String("extractionFlags")).toBool(false);
    manifest.fileDescriptor = manifest.longLived && root.value(QLatin1String("fileDescriptor")).toBool(false);
    return manifest;
}

QString HelperManifest::resolveProgram(const QString &helperDir, const QString &main)
{
    // Only a leading slash makes a path absolute here: QFileInfo also counts Qt's resource
    // paths (":name") as absolute, and a program named so would be looked up in PATH.
    if (main.startsWith(QLatin1Char('/'))) {
        return main;
    }
    const QString dir = QFileInfo(helperDir).absoluteFilePath();
    return main.isEmpty() ? dir : dir + QLatin1Char('/') + main;
}
}
