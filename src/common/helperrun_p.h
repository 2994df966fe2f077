#ifndef VELMORA_HELPERRUN_P_H
#define VELMORA_HELPERRUN_P_H

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <memory>

namespace Velmora
{
struct HelperRunPrivate;

/**
 * One run of a helper program: started without arguments, fed one JSON request
 * on its standard input, then waited for. It starts as every helper does
 * (HelperProcess): with SIGKILL as its parent-death signal and none of the host's
 * other descriptors. A helper still running when the object goes away is killed
 * and reaped, so none is left behind, not even as a zombie.
 * Starting and finishing each wait InstallPaths::helperWaitMilliseconds().
 */
class HelperRun
{
public:
    /// The longest answer read; the long-lived helpers' limit.
    static constexpr int MaxAnswerSize = 64 * 1024 * 1024;

    explicit HelperRun(const QString &program);
    ~HelperRun();
    HelperRun(const HelperRun &) = delete;
    HelperRun &operator=(const HelperRun &) = delete;

    /// Starts the helper; answers whether it started within the wait.
    bool start();
    /// Why the helper could not be started.
    QString errorString() const;

    /**
     * Writes @p request in indented form, closes the input and waits for the helper
     * to finish. Afterwards the output, the error output (its first 64 KiB) and the
     * exit status are available; a helper that is still running is killed at
     * destruction. An answer longer than MaxAnswerSize is not kept: the helper
     * counts as crashed, with no output.
     */
    void exchange(const QJsonObject &request);

    QByteArray standardOutput() const;
    QByteArray standardError() const;
    /// Whether the helper ended by a crash (not by our kill).
    bool crashed() const;

private:
    std::unique_ptr<HelperRunPrivate> d;
};
}

#endif
