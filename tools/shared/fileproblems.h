#ifndef VELMORA_TOOL_FILEPROBLEMS_H
#define VELMORA_TOOL_FILEPROBLEMS_H

#include <QByteArray>
#include <QString>

// Why a file cannot be used: the system's error number (EISDIR for a directory,
// EACCES for a mode that grants no one writing) and the reason in the tool's words.
struct FileProblem {
    int error = 0;
    QString reason;
    bool isNone() const
    {
        return reason.isEmpty();
    }
};

// The reason for a system error number, in the words the tool uses elsewhere.
QString systemErrorText(int error);

// Why @p raw cannot be read as a file: missing, a directory, or not opened for
// reading (tried without blocking on a FIFO). None when it can.
FileProblem readProblem(const QByteArray &raw);

// Why a file that is to be changed must be left alone: a file whose mode grants no
// one writing is read-only for every user, root included, although the system would
// let root write it. None when it may be changed.
FileProblem writeProblem(const QByteArray &raw);

#endif
