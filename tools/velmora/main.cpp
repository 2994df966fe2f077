#include <velmora/velmora.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QTextStream>

#include <cstdio>

using namespace Velmora;

namespace
{
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

int listProperties()
{
    for (const QString &name : PropertyInfo::allNames()) {
        const PropertyInfo info = PropertyInfo::fromName(name);
        out() << name << '\t' << info.displayName() << '\t' << QVariant::typeToName(info.valueType()) << '\t'
              << (info.shouldBeIndexed() ? "indexed" : "-") << '\n';
    }
    return 0;
}

int showFiles(const QStringList &paths)
{
    int status = 0;
    const QMimeDatabase mimeDatabase;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (!info.exists()) {
            err() << "velmora: " << path << ": No such file or directory\n";
            status = 1;
            continue;
        }
        out() << path << '\n' << "  MIME type: " << mimeDatabase.mimeTypeForFile(info).name() << '\n';
    }
    return status;
}
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velmora"));
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        err() << "Usage: velmora properties | velmora FILE...\n";
        return 2;
    }
    if (arguments.first() == QLatin1String("properties")) {
        return listProperties();
    }
    return showFiles(arguments);
}
