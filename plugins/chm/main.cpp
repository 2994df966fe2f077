// The compiled HTML help extractor helper: reads one JSON request ("path",
// "mimetype", "flags") on standard input, confines itself, reads the help file
// with chmlib and its pages with libxml2's HTML parser, and prints one JSON
// answer ("status", "error", "properties") on standard output. One-shot, a
// process per file: chmlib opens files only by name, and a long-lived helper
// gets no names it could open.

#include "chmreader_p.h"
#include "helperrequest_p.h"
#include "sandbox_p.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>
#include <string>

namespace
{
int answer(const QJsonObject &reply)
{
    const QByteArray json = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    std::fputc('\n', stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int fail(const QString &message)
{
    std::fprintf(stderr, "velmora_chm: %s\n", message.toLocal8Bit().constData());
    answer(QJsonObject{{QStringLiteral("status"), QStringLiteral("Error")}, {QStringLiteral("error"), message}});
    return 1;
}

// A request without flags asks for everything.
bool wantsText(const QJsonObject &request)
{
    const QJsonValue flags = request.value(QStringLiteral("flags"));
    return flags.isUndefined() || flags.toArray().contains(QStringLiteral("plainText"));
}
}

int main()
{
    VelmoraHelper::closeDescriptorsFrom(3);
    const QJsonObject request = QJsonDocument::fromJson(VelmoraHelper::readRequest()).object();
    const QString path = request.value(QStringLiteral("path")).toString();
    if (path.isEmpty()) {
        return fail(QStringLiteral("the request names no file"));
    }
    std::string sandboxError;
    if (!VelmoraChm::confineProcess(&sandboxError)) {
        return fail(QStringLiteral("cannot set up the sandbox, not reading the file: %1")
                        .arg(QString::fromStdString(sandboxError)));
    }
    QJsonObject properties;
    QString error;
    if (!VelmoraChm::extractChmMetadata(path, wantsText(request), &properties, &error)) {
        return fail(error);
    }
    return answer(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("properties"), properties}});
}
