/*
 * Checks which type strictMimeType() gives a file when its name and its content agree, conflict or
 * leave the answer open. Each table row becomes a real file in one temporary directory, copied
 * from a fixture or written from bytes, and is looked up with a database object shared by the
 * class. Rows marked unreadable lose their read permission first, so that only the name is left to
 * decide. A second test has update-mime-database compile the library's own definition and expects
 * the same types for the names it yields.
 */
#include <velmora/mimeutils.h>

#include "withoutfilesystemprivileges.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace
{
// An XMP packet as a sidecar file holds it, without and with an XML declaration.
const QByteArray XmpPacket(
    "<?xpacket begin=\"\xef\xbb\xbf\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description rdf:about=\"\"/></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>\n");
const QByteArray XmpDocument("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>\n");
}

class MimeUtilsTest : public QObject
{
    Q_OBJECT

private:
    // Rows share this directory, so each needs a file name of its own: QFile::copy() does not
    // overwrite, and a repeated name would fail the copy.
    QTemporaryDir m_dir;
    QMimeDatabase m_db;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Let the unreadable rows fail on the file itself, not on the way to it.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ExeGroup
                                                        | QFile::ExeOther));
        if (!m_db.mimeTypeForName(QStringLiteral("text/x-csrc")).isValid()) {
            QSKIP("the MIME database (Debian package shared-mime-info) is not installed");
        }
    }

    // A non-empty fixture is a path relative to data/mime and wins over content, which is written
    // only when fixture is empty. With readable false, expected is what the name alone must give.
    void strictMimeType_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("expected");

        const QByteArray text("just a few words\n");
        const QByteArray cSource("int main(void)\n{\n    return 0;\n}\n");
        QTest::newRow("audio with a name matching no pattern") << "sound.zzqx" << "tone.flac" << QByteArray() << true << "audio/flac";
        QTest::newRow("text with a name matching no pattern") << "notes.zzqx" << QString() << text << true << "text/plain";
        QTest::newRow("FLAC audio named as MP3") << "tone.mp3" << "tone.flac" << QByteArray() << true << "audio/flac";
        // The content says no more than text/plain, of which text/x-csrc is a subtype, so the name
        // may refine it. In the FLAC row above, the name contradicts the content and loses.
        QTest::newRow("C source whose content reads as plain text") << "hello.c" << QString() << cSource << true << "text/x-csrc";
        QTest::newRow("content type among the name's candidates, not the first")
            << "tone.ts" << "tone.ts" << QByteArray() << true << "video/mp2t";
        QTest::newRow("Markdown whose % title block reads as MATLAB: the content decides")
            << "README.md" << QString() << QByteArray("% Title\n% Author\n\n# Heading\n") << true << "text/x-matlab";
        // Plain words fit both claimants equally, so the content cannot break the tie; the row
        // pins which of them is given.
        QTest::newRow("text under a name claimed by two text types") << "notes.m" << QString() << text << true << "text/x-matlab";
        // Office 97-2003 files are OLE2 storage, which the database declares for Word's type only.
        QTest::newRow("Word document whose content reads only as OLE2 storage")
            << "letter.doc"
            << "storage.ole" << QByteArray() << true << "application/msword";
        // The same bytes serve all five OLE2 rows, so only the name differs. Going by declared
        // inheritance alone would give application/x-ole-storage here and for slides.ppt.
        QTest::newRow("Excel workbook whose content reads only as OLE2 storage")
            << "sheet.xls"
            << "storage.ole" << QByteArray() << true << "application/vnd.ms-excel";
        QTest::newRow("PowerPoint slides whose content reads only as OLE2 storage")
            << "slides.ppt"
            << "storage.ole" << QByteArray() << true << "application/vnd.ms-powerpoint";
        QTest::newRow("OLE2 storage with a name matching no pattern")
            << "storage.zzqx"
            << "storage.ole" << QByteArray() << true << "application/x-ole-storage";
        // The limit of the Office exception: a name whose type is not kept in OLE2 storage must
        // not override the content.
        QTest::newRow("OLE2 storage named as a photo")
            << "photo.jpg"
            << "storage.ole" << QByteArray() << true << "application/x-ole-storage";
        // A compressed document's content reads as its compression alone.
        const QString packedAbiWord = QStringLiteral("../abiword/packed.zabw");
        QTest::newRow("compressed AbiWord under its short name")
            << "letter.zabw" << packedAbiWord << QByteArray() << true << "application/x-abiword";
        // The two-part suffix has to be matched as a whole and without regard to case, since .gz
        // alone leads to application/gzip, as letter.gz shows.
        QTest::newRow("compressed AbiWord under its long name")
            << "letter.ABW.GZ" << packedAbiWord << QByteArray() << true << "application/x-abiword";
        // The plain name stands for an uncompressed document, so it must not claim gzip data, even
        // though this data does hold an AbiWord document.
        QTest::newRow("gzip under the plain AbiWord name stays gzip")
            << "letter.abw" << packedAbiWord << QByteArray() << true << "application/gzip";
        QTest::newRow("gzip with a compressor's name only")
            << "letter.gz" << packedAbiWord << QByteArray() << true << "application/gzip";
        // The packed data is AbiWord, not SVG, yet the SVG type is expected: the gzip content only
        // has to be compatible with the name's type, and what is inside it does not count.
        QTest::newRow("gzip under a compressed type's name the database declares")
            << "drawing.svgz" << packedAbiWord << QByteArray() << true << "image/svg+xml-compressed";
        QTest::newRow("Dia diagram, compressed under its one name")
            << "chart.dia"
            << "../xml/chart.dia" << QByteArray() << true << "application/x-dia-diagram";
        QTest::newRow("gzip named as a photo")
            << "picture.jpg" << packedAbiWord << QByteArray() << true << "application/gzip";
        // An ID3v2 tag reads as MP3, but heads other audio formats too.
        QTest::newRow("TrueAudio behind an ID3v2 tag")
            << "true.tta"
            << "../audio/tagged.tta" << QByteArray() << true << "audio/x-tta";
        // Here the name and the tag agree on MP3 and are both wrong, so agreement must not end the
        // check before the bytes behind the tag are looked at.
        QTest::newRow("TrueAudio behind an ID3v2 tag, named as MP3")
            << "true.mp3"
            << "../audio/tagged.tta" << QByteArray() << true << "audio/x-tta";
        QTest::newRow("MP3 behind an ID3v2 tag") << "tagged.mp3"
                                                 << "../audio/tagged.mp3" << QByteArray() << true << "audio/mpeg";
        // The ten-byte header ends in the size 4, so the tag's body is the four bytes TTA1 and the
        // data behind it starts at offset 14 with "not audio". A check that looked right after the
        // header, at offset 10, would wrongly find TrueAudio.
        QTest::newRow("ID3v2 tag before no audio, named as TrueAudio")
            << "tagged.tta" << QString() << QByteArray("ID3\x04\0\0\0\0\0\x04TTA1not audio at all\n", 31) << true
            << "audio/mpeg";
        // Tag sizes use seven bits per byte, so four 0x7f bytes mean 268435455 bytes, in a file of
        // only 10. There is nothing behind the tag to look at, and the answer stays with what the
        // tag itself suggests.
        QTest::newRow("ID3v2 tag whose size runs past the end")
            << "overlong.tta" << QString() << QByteArray("ID3\x04\0\0\x7f\x7f\x7f\x7f", 10) << true << "audio/mpeg";
        // The library's own MIME definition gives the names the database lacks.
        QTest::newRow("XMP sidecar named after its photo")
            << "photo.jpg.xmp" << QString() << XmpPacket << true << "application/rdf+xml";
        QTest::newRow("XMP sidecar with an XML declaration, its suffix in capitals")
            << "PHOTO.XMP" << QString() << XmpDocument << true << "application/rdf+xml";
        QTest::newRow("FLAC audio named as an XMP sidecar: the content decides")
            << "tone.xmp"
            << "tone.flac" << QByteArray() << true << "audio/flac";
        QTest::newRow("a name the database knows keeps its types")
            << "notes.rdf" << QString() << XmpPacket << true << "application/rdf+xml";
        QTest::newRow("unreadable audio with a name matching no pattern")
            << "locked.zzqx" << "tone.flac" << QByteArray() << false << "application/octet-stream";
        QTest::newRow("unreadable C source") << "locked.c" << QString() << cSource << false << "text/x-csrc";
        // The same FLAC data under an MP3 name gives audio/flac when it can be read, as in the
        // tone.mp3 row; without the content, the name is believed.
        QTest::newRow("unreadable audio named as MP3") << "locked.mp3" << "tone.flac" << QByteArray() << false << "audio/mpeg";
    }

    void strictMimeType()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, fixture);
        QFETCH(QByteArray, content);
        QFETCH(bool, readable);
        QFETCH(QString, expected);

        const QString path = m_dir.filePath(fileName);
        if (!fixture.isEmpty()) {
            const QString source = QFINDTESTDATA(QStringLiteral("../data/mime/") + fixture);
            QVERIFY2(!source.isEmpty(), qPrintable(fixture));
            QVERIFY(QFile::copy(source, path));
        } else {
            // The file is closed, and its data flushed, when this block ends, which has to happen
            // before the lookup opens the path.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        if (readable) {
            QCOMPARE(Velmora::MimeUtils::strictMimeType(path, m_db).name(), expected);
            return;
        }

        QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        m_db.mimeTypesForFileName(path); // loads the database while it can still be read
        // This stays in scope until the function returns, so both the probe and the lookup run
        // under it.
        WithoutFileSystemPrivileges unprivileged;
        // Permission bits do not stop a privileged process from reading. If the file still opens,
        // the content would decide and the expected name would be wrong, so the row is skipped
        // rather than failed.
        QFile probe(path);
        if (probe.open(QIODevice::ReadOnly)) {
            QSKIP("cannot make a file unreadable for this process");
        }
        QCOMPARE(Velmora::MimeUtils::strictMimeType(path, m_db).name(), expected);
    }

    // The definition the library installs is a package that update-mime-database
    // takes, and every glob the tool makes of it gives its type to a file of that
    // name here too, where the database has not read it.
    void ownDefinitionAgreesWithTheDatabaseTool()
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("update-mime-database"));
        if (tool.isEmpty()) {
            QSKIP("update-mime-database (Debian package shared-mime-info) is not installed");
        }
        QTemporaryDir data;
        // The tool takes the mime directory as its argument and reads the definitions from the
        // packages directory inside it.
        QVERIFY(QDir(data.path()).mkpath(QStringLiteral("mime/packages")));
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_OWN_MIME_DEFINITION),
                            data.filePath(QStringLiteral("mime/packages/velmora.xml"))));
        QCOMPARE(QProcess::execute(tool, {data.filePath(QStringLiteral("mime"))}), 0);
        QFile globs(data.filePath(QStringLiteral("mime/globs2")));
        QVERIFY(globs.open(QIODevice::ReadOnly));
        int checked = 0;
        while (!globs.atEnd()) {
            // A line holds a weight, a type and a glob: 50:application/rdf+xml:*.xmp gives that
            // type and, with the asterisk dropped, the suffix .xmp, tried as file.xmp and
            // FILE.XMP. Comment lines and lines with fewer than three fields are passed over.
            const QList<QByteArray> fields = globs.readLine().trimmed().split(':');
            if (fields.size() < 3 || fields.first().startsWith('#')) {
                continue;
            }
            const QString type = QString::fromUtf8(fields.at(1));
            const QString suffix = QString::fromUtf8(fields.at(2)).mid(1);
            for (const QString &name : {QStringLiteral("file") + suffix, QStringLiteral("FILE") + suffix.toUpper()}) {
                QFile file(m_dir.filePath(name));
                QVERIFY(file.open(QIODevice::WriteOnly));
                // Every name gets the same XMP packet, so a type added to the definition must be
                // one that this content does not contradict.
                file.write(XmpPacket);
                file.close();
                QCOMPARE(Velmora::MimeUtils::strictMimeType(file.fileName(), m_db).name(), type);
            }
            ++checked;
        }
        // Without this, a definition that compiles but declares no glob would pass with nothing
        // compared.
        QVERIFY2(checked > 0, "the tool made no glob of the definition");
    }
};

QTEST_GUILESS_MAIN(MimeUtilsTest)
#include "mimeutilstest.moc"
