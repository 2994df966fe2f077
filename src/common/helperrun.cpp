#include "common/helperrun_p.h"

#include "common/installpaths_p.h"

#include <QJsonDocument>

namespace Velmora
{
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
    m_process->waitForFinished(InstallPaths::helperWaitMilliseconds());
    m_output = m_process->readAllStandardOutput();
    m_error = m_process->readAllStandardError();
    m_crashed = m_process->state() == QProcess::NotRunning && m_process->exitStatus() == QProcess::CrashExit;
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
