// Writes one title into a file through every writer the installation offers for
// the test type, then checks that both installed test writers received it and
// that each told its outcome: the external writer its answer, the plug-in nothing.
#include <velmora/velmora.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace
{
QJsonObject readObject(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
}

bool fail(const char *what)
{
    std::fprintf(stderr, "%s\n", what);
    return false;
}

bool check(const QString &target)
{
    const QJsonObject request = readObject(target + QStringLiteral(".velmora-install-test-writer.request"));
    if (request.value(QLatin1String("properties")).toObject().value(QLatin1String("title")).toString() != QLatin1String("Installed")) {
        return fail("the external writer did not receive the title");
    }
    const QJsonObject record = readObject(target + QStringLiteral(".velmora-install-test-plugin.recorded"));
    if (record.value(QLatin1String("properties")).toArray() != QJsonArray{QJsonArray{QStringLiteral("title"), QStringLiteral("Installed")}}) {
        return fail("the writer plug-in did not receive the title");
    }
    return true;
}
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        return fail("usage: writeconsumer FILE") ? 0 : 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString type = QStringLiteral("application/x-velmora-install-test");

    Velmora::WriterCollection collection;
    const QList<Velmora::Writer *> writers = collection.fetchWriters(type);
    if (writers.size() != 2) {
        std::fprintf(stderr, "expected two writers, found %d\n", int(writers.size()));
        return 1;
    }
    Velmora::WriteData data(target, type);
    data.add(Velmora::Property::Title, QStringLiteral("Installed"));
    QList<Velmora::WriteStatus::Code> outcomes;
    for (Velmora::Writer *writer : writers) {
        writer->write(data);
        outcomes.append(writer->status().code());
    }
    if (!check(target)) {
        return 1;
    }
    // The collection hands out the external writer first.
    if (outcomes != QList<Velmora::WriteStatus::Code>{Velmora::WriteStatus::Ok, Velmora::WriteStatus::Unknown}) {
        return fail("the writers' outcomes are not the external writer's OK and the plug-in's unknown") ? 0 : 1;
    }
    std::printf("written through %d installed writers\n", int(writers.size()));
    return 0;
}
