#ifndef VELMORA_TOOL_MIMEDETECTION_H
#define VELMORA_TOOL_MIMEDETECTION_H

#include <QMimeDatabase>
#include <QString>

// The MIME type of a file from its name and content together, as a file manager
// shows it (see mimeTypeOf).
class MimeDetector
{
public:
    QString mimeTypeOf(const QString &path) const;

private:
    QMimeDatabase m_database;
};

#endif
