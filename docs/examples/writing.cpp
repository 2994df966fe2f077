// Retitles a file through the writers of its type, after checking that they store
// a title at all, and rates it in its extended attributes; says why when it cannot.
#include <velmora/velmora.h>

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

using namespace Velmora;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        return 2;
    }
    const QString path = QFile::decodeName(argv[1]);
    const QString title = QString::fromLocal8Bit(argv[2]);
    const QMimeDatabase mimeDatabase;
    const QString mimeType = MimeUtils::strictMimeType(path, mimeDatabase).name();

    const WriterCollection writers;
    const QList<Writer *> found = writers.fetchWriters(mimeType);
    bool titleWritable = false;
    for (const Writer *writer : found) {
        // A writer that does not say what it stores answers with an empty list.
        titleWritable = titleWritable || writer->writableProperties(mimeType).contains(Property::Title);
    }
    if (!titleWritable) {
        QTextStream(stderr) << "No writer stores a title in files of type " << mimeType << '\n';
        return 1;
    }

    // The new values only: properties not given keep what the file has.
    WriteData data(path, mimeType);
    data.add(Property::Title, title);
    for (Writer *writer : found) {
        writer->write(data);
        // A failure leaves the file as it was; status() says why.
        const WriteStatus status = writer->status();
        if (status.isFailure()) {
            QTextStream(stderr) << path << ": " << status.errorString() << '\n';
            return 1;
        }
    }

    const UserMetaData::Status rated = UserMetaData(path).setRating(8);
    if (rated != UserMetaData::StatusOk) {
        QTextStream(stderr) << path << ": " << UserMetaData::statusText(rated) << '\n';
        return 1;
    }
    return 0;
}
