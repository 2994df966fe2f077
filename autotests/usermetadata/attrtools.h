#ifndef VELMORA_TEST_ATTRTOOLS_H
#define VELMORA_TEST_ATTRTOOLS_H

// Reads and writes extended attributes through Debian's attr tools, the way
// other programs on the desktop see them.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <optional>

#include <sys/xattr.h>

namespace AttrTools
{
inline bool available()
{
    return !QStandardPaths::findExecutable(QStringLiteral("getfattr")).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("setfattr")).isEmpty();
}

inline bool run(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
        return false;
    }
    if (output) {
        *output = process.readAllStandardOutput();
    }
    return process.exitCode() == 0;
}

// The raw bytes of @p name, or nothing when getfattr finds no such attribute.
inline std::optional<QByteArray> get(const QString &path, const QString &name)
{
    QByteArray value;
    if (!run(QStringLiteral("getfattr"),
             {QStringLiteral("--absolute-names"), QStringLiteral("--only-values"), QStringLiteral("-n"), name, path}, &value)) {
        return std::nullopt;
    }
    return value;
}

// Sets @p name to exactly @p value; hex on the command line so that any byte, NUL included, passes.
inline bool set(const QString &path, const QString &name, const QByteArray &value)
{
    QStringList arguments{QStringLiteral("-n"), name};
    if (!value.isEmpty()) {
        arguments << QStringLiteral("-v") << QStringLiteral("0x") + QString::fromLatin1(value.toHex());
    }
    return run(QStringLiteral("setfattr"), arguments << path);
}

// Whether files in @p directory can carry "user." attributes.
inline bool userAttributesSupported(const QString &directory)
{
    const QString probe = directory + QStringLiteral("/xattr-probe");
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.close();
    const QByteArray encoded = QFile::encodeName(probe);
    const bool supported = ::setxattr(encoded.constData(), "user.velmora.probe", "1", 1, 0) == 0;
    QFile::remove(probe);
    return supported;
}
}

#endif
