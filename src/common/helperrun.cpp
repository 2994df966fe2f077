#include "common/helperrun_p.h"

#include "common/installpaths_p.h"

#include <QDeadlineTimer>
#include <QJsonDocument>

namespace Velmora
{
namespace
{
// Standard error is kept for the warning only; its first 64 KiB tell enough.
constexpr int MaxErrorSize = 64 * 1024;
// How long one wait for output lasts: between two, each channel is emptied
// into what is kept, so neither grows in the process facility's buffers.
constexpr int WaitSliceMilliseconds = 50;
}

HelperRun::HelperRun(const QString &program)
    : m_process(new QProcess)
{
    m_process->setProgram(program);
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
}

HelperRun::~HelperRun()
{
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        // Reaps the killed child; QProcess would otherwise warn about it on destruction.
        m_process->waitForFinished(-1);
    }
}

bool HelperRun::start(bool waitForStart)
{
    m_process->start(QIODevice::ReadWrite);
    return !waitForStart || m_process->waitForStarted(InstallPaths::helperWaitMilliseconds());
}

QString HelperRun::errorString() const
{
    return m_process->errorString();
}

void HelperRun::exchange(const QJsonObject &request)
{
    if (!m_process->isOpen()) {
        return; // refused before it was started (no program)
    }
    m_process->write(QJsonDocument(request).toJson(QJsonDocument::Indented));
    m_process->closeWriteChannel();
    const QDeadlineTimer deadline(InstallPaths::helperWaitMilliseconds());
    bool finished = false;
    while (!finished && !deadline.hasExpired()) {
        finished = m_process->state() == QProcess::NotRunning;
        if (!finished) {
            m_process->waitForReadyRead(int(qMin<qint64>(deadline.remainingTime(), WaitSliceMilliseconds)));
        }
        m_output += m_process->readAllStandardOutput();
        m_error += m_process->readAllStandardError().left(qMax(0, MaxErrorSize - m_error.size()));
        if (m_output.size() > MaxAnswerSize) {
            // No answer is that long: the helper is killed at destruction, and counts as crashed.
            m_output.clear();
            m_crashed = true;
            return;
        }
    }
    m_crashed = finished && m_process->exitStatus() == QProcess::CrashExit;
}

QByteArray HelperRun::standardOutput() const
{
    return m_output;
}

QByteArray HelperRun::standardError() const
{
    return m_error;
}

bool HelperRun::crashed() const
{
    return m_crashed;
}
}
