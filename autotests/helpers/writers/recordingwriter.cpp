// A writer plug-in that stores nothing in the file itself: it records what it was
// handed into "<file>.<name>.recorded" and appends its name to "<file>.log", so a
// test sees which writers ran, in which order, and with which data. Built with
// RECORDER_STATUS (a WriteStatus code), it also reports that status for every write.
#include <velmora/writing.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#ifdef RECORDER_STATUS
class RecordingWriter : public Velmora::WriterPlugin, public Velmora::WriterStatusInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID)
    Q_INTERFACES(Velmora::WriterPlugin Velmora::WriterStatusInterface)

public:
    Velmora::WriteStatus writeWithStatus(const Velmora::WriteData &data) override
    {
        write(data);
        return Velmora::WriteStatus(Velmora::WriteStatus::Code(RECORDER_STATUS));
    }
#else
class RecordingWriter : public Velmora::WriterPlugin
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VELMORA_WRITER_PLUGIN_IID)
    Q_INTERFACES(Velmora::WriterPlugin)

public:
#endif
    explicit RecordingWriter(QObject *parent = nullptr)
        : WriterPlugin(parent)
    {
    }

    QStringList mimetypes() const override
    {
        return QStringLiteral(RECORDER_MIMETYPES).split(QLatin1Char(','));
    }

    void write(const Velmora::WriteData &data) override
    {
        QJsonArray properties;
        const Velmora::PropertyValueMap values = data.properties();
        for (auto it = values.constBegin(); it != values.constEnd(); ++it) {
            properties.append(QJsonArray{Velmora::PropertyInfo(it.key()).name(), QJsonValue::fromVariant(it.value())});
        }
        QJsonObject images;
        const auto imageData = data.imageData();
        for (auto it = imageData.constBegin(); it != imageData.constEnd(); ++it) {
            images.insert(QString::number(it.key()), QString::fromLatin1(it.value().toBase64()));
        }
        const QJsonObject record{
            {QStringLiteral("url"), data.inputUrl()},
            {QStringLiteral("mimetype"), data.inputMimetype()},
            {QStringLiteral("properties"), properties},
            {QStringLiteral("images"), images},
        };
        QFile out(data.inputUrl() + QStringLiteral("." RECORDER_NAME ".recorded"));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(QJsonDocument(record).toJson());
        }
        QFile log(data.inputUrl() + QStringLiteral(".log"));
        if (log.open(QIODevice::Append)) {
            log.write(RECORDER_NAME "\n");
        }
    }
};

#include "recordingwriter.moc"
