/*
 * Checks how UserMetaData reads, writes, removes and lists a file's extended attributes, using
 * getfattr and setfattr as a second view that does not go through the library. A table row names a
 * field, and small helpers turn it into the attribute name, the matching setter or getter and a
 * fitting value, so one test body serves all the fields. Before each row init() makes a fresh file
 * in a shared temporary directory and cleanup() deletes it, so no attribute passes from one row to
 * the next. The later tests use threads and flock() to check changes made while others hold the
 * lock, write or read.
 */
#include "attrtools.h"

#include <velmora/usermetadata.h>

#include "withoutfilesystemprivileges.h"

#include <QAtomicInt>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using Velmora::UserMetaData;

// Qt Test stores column values in QVariant, so these two types must be declared as metatypes
// before addColumn() and QFETCH use them. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(UserMetaData::Attributes)
Q_DECLARE_METATYPE(UserMetaData::Status)

namespace
{
// One typed accessor pair of UserMetaData, or the free attribute "user.ox.note".
enum Field { Tags, Rating, Comment, OriginUrl, EmailSubject, EmailSender, EmailMessageId, FreeAttribute };

// Given to the library without the "user." prefix, which attributeName() adds for the attr tools.
const char *const freeKey = "ox.note";

// The full names as the file system holds them, spelled out here and not taken from the library.
// If the library changed a key, values written by older programs would be lost to it, and the
// getfattr comparisons would fail.
QString attributeName(Field field)
{
    switch (field) {
    case Tags:
        return QStringLiteral("user.xdg.tags");
    case Rating:
        return QStringLiteral("user.tirel.rating");
    case Comment:
        return QStringLiteral("user.xdg.comment");
    case OriginUrl:
        return QStringLiteral("user.xdg.origin.url");
    case EmailSubject:
        return QStringLiteral("user.xdg.origin.email.subject");
    case EmailSender:
        return QStringLiteral("user.xdg.origin.email.sender");
    case EmailMessageId:
        return QStringLiteral("user.xdg.origin.email.message-id");
    case FreeAttribute:
        return QStringLiteral("user.") + QLatin1String(freeKey);
    }
    return QString();
}

// The value is converted to the type the setter takes. A plain string "7" therefore suits every
// field: it becomes a list of one tag, the rating 7, a relative URL or the text itself.
// setterFailures() and changesWaitForTheFileLock() depend on this.
UserMetaData::Status write(UserMetaData &metaData, Field field, const QVariant &value)
{
    switch (field) {
    case Tags:
        return metaData.setTags(value.toStringList());
    case Rating:
        return metaData.setRating(value.toInt());
    case Comment:
        return metaData.setUserComment(value.toString());
    case OriginUrl:
        return metaData.setOriginUrl(value.toUrl());
    case EmailSubject:
        return metaData.setOriginEmailSubject(value.toString());
    case EmailSender:
        return metaData.setOriginEmailSender(value.toString());
    case EmailMessageId:
        return metaData.setOriginEmailMessageId(value.toString());
    case FreeAttribute:
        return metaData.setAttribute(QLatin1String(freeKey), value.toString());
    }
    return UserMetaData::StatusOk;
}

// Each getter returns the type its setter takes, so the result can be compared with the QVariant
// that was written or with emptyValue().
QVariant read(UserMetaData &metaData, Field field)
{
    switch (field) {
    case Tags:
        return metaData.tags();
    case Rating:
        return metaData.rating();
    case Comment:
        return metaData.userComment();
    case OriginUrl:
        return metaData.originUrl();
    case EmailSubject:
        return metaData.originEmailSubject();
    case EmailSender:
        return metaData.originEmailSender();
    case EmailMessageId:
        return metaData.originEmailMessageId();
    case FreeAttribute:
        return metaData.attribute(QLatin1String(freeKey));
    }
    return QVariant();
}

// The value each field's setter takes to remove its attribute.
QVariant emptyValue(Field field)
{
    // The same values are what the getters return when the attribute is absent, which
    // emptyValueRemovesAttribute() and missingFile() check. Rating 0 thus means "no rating", and a
    // file cannot carry a rating of 0 set through setRating().
    switch (field) {
    case Tags:
        return QStringList();
    case Rating:
        return 0;
    case OriginUrl:
        return QUrl();
    default:
        return QString();
    }
}

// A value of @p field larger than any file system keeps in one attribute.
QVariant hugeValue(Field field)
{
    // 70 * 1024 is 71680 bytes, above the 65536 that Linux accepts for one attribute value, so the
    // write fails whatever file system holds the temporary directory.
    const QString text(70 * 1024, QLatin1Char('x'));
    switch (field) {
    case Tags:
        return QStringList{text};
    case OriginUrl:
        return QUrl(QStringLiteral("https://example.org/") + text);
    // Rating ends up here too, but the text converts to the number 0, which would ask for a
    // removal and not for a huge value. setterFailures_data() therefore leaves that pair out.
    default:
        return text;
    }
}

// Adds the "field" column as well as the rows, so a caller must not add that column itself. More
// rows may follow the call, as in changesWaitForTheFileLock_data().
void addEveryField()
{
    QTest::addColumn<int>("field");
    QTest::newRow("tags") << int(Tags);
    QTest::newRow("rating") << int(Rating);
    QTest::newRow("comment") << int(Comment);
    QTest::newRow("origin URL") << int(OriginUrl);
    QTest::newRow("e-mail subject") << int(EmailSubject);
    QTest::newRow("e-mail sender") << int(EmailSender);
    QTest::newRow("e-mail message id") << int(EmailMessageId);
    QTest::newRow("free attribute") << int(FreeAttribute);
}
}

class UserMetaDataTest : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and deletes the directory with whatever is left in it at
    // the end.
    QTemporaryDir m_dir;
    // The file of the current row, set by init() before the test function runs.
    QString m_path;

    // Returns an empty path when the file cannot be created; init() turns that into a failure. The
    // file is closed when the function returns, so tests start without an open handle on it.
    QString makeFile(const QString &name)
    {
        const QString path = m_dir.filePath(name);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            return QString();
        }
        file.write("content\n");
        return path;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Nobody must reach the files for the unprivileged rows.
        QVERIFY(QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                                                        | QFileDevice::ExeOther));
        // A skip here skips the whole test. The tools come first because the tests need them to
        // set and inspect attributes independently.
        if (!AttrTools::available()) {
            QSKIP("getfattr and setfattr (Debian package attr) are not installed");
        }
        // Support depends on the file system that holds the directory, so the probe is made in the
        // very directory the test files go to.
        if (!AttrTools::userAttributesSupported(m_dir.path())) {
            QSKIP("the temporary directory's file system does not support user extended attributes");
        }
    }

    void init()
    {
        // Row names contain blanks, commas and the like, so they are turned into hex: "tags" gives
        // "file-74616773". Two rows of a test get two names. Hex doubles the length, and with the
        // 255 bytes a file name may have, a row name can have at most 125. A test without rows has
        // no tag and uses "file-".
        m_path = makeFile(QStringLiteral("file-") + QString::fromLatin1(QByteArray(QTest::currentDataTag()).toHex()));
        QVERIFY(!m_path.isEmpty());
    }

    void cleanup()
    {
        // Deleting needs write permission on the directory, not on the file, so the read-only file
        // of setterFailures() goes too. The attributes vanish with the file, and the next row can
        // reuse the name.
        QFile::remove(m_path);
    }

    void writtenValuesReadBackWithGetfattr_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QVariant>("readBack"); // invalid: the value written

        QTest::newRow("tags with non-ASCII text, joined with commas")
            << int(Tags) << QVariant(QStringList{QStringLiteral("Ferien"), QStringLiteral("Zürich"), QStringLiteral("日本")})
            << QByteArray("Ferien,Z\xc3\xbcrich,\xe6\x97\xa5\xe6\x9c\xac") << QVariant();
        // The list is joined without escaping, so "a,b" and "c" are stored as "a,b,c" and come
        // back as three tags. This is a row whose readBack differs from the value written.
        QTest::newRow("a tag holding a comma is not escaped")
            << int(Tags) << QVariant(QStringList{QStringLiteral("a,b"), QStringLiteral("c")}) << QByteArray("a,b,c")
            << QVariant(QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        QTest::newRow("a negative rating") << int(Rating) << QVariant(-3) << QByteArray("-3") << QVariant();
        // The largest 32-bit int: the setter neither limits a rating to a range nor rejects it.
        QTest::newRow("a rating far outside the star range") << int(Rating) << QVariant(2147483647) << QByteArray("2147483647") << QVariant();
        QTest::newRow("a comment over two lines") << int(Comment) << QVariant(QStringLiteral("Première ligne\nzweite Zeile ✓"))
                                                  << QByteArray("Premi\xc3\xa8re ligne\nzweite Zeile \xe2\x9c\x93") << QVariant();
        // Escapes that can be shown as text are decoded, such as %C3%A9 to é and %20 to a blank.
        // %2B stays, because a bare "+" would be a different query. Reading must parse the stored
        // form back to an equal URL.
        QTest::newRow("an origin URL in its pretty-decoded form")
            << int(OriginUrl) << QVariant(QUrl::fromEncoded("https://example.org/d%C3%A9j%C3%A0/a%20b.pdf?q=%E2%9C%93&x=a%2Bb"))
            << QByteArray("https://example.org/d\xc3\xa9j\xc3\xa0/a b.pdf?q=\xe2\x9c\x93&x=a%2Bb") << QVariant();
        QTest::newRow("an e-mail subject") << int(EmailSubject) << QVariant(QStringLiteral("Réunion: ordre du jour"))
                                           << QByteArray("R\xc3\xa9union: ordre du jour") << QVariant();
        QTest::newRow("an e-mail sender") << int(EmailSender) << QVariant(QStringLiteral("Jörg <joerg@example.org>"))
                                          << QByteArray("J\xc3\xb6rg <joerg@example.org>") << QVariant();
        QTest::newRow("an e-mail message id") << int(EmailMessageId) << QVariant(QStringLiteral("<20261221.42@mail.example.org>"))
                                              << QByteArray("<20261221.42@mail.example.org>") << QVariant();
        // The literal is split because a hex escape takes in as many hex digits as follow:
        // unsplit, the "a" would be read as part of \xa7.
        QTest::newRow("a free attribute") << int(FreeAttribute) << QVariant(QStringLiteral("ça va")) << QByteArray("\xc3\xa7" "a va") << QVariant();
    }

    void writtenValuesReadBackWithGetfattr()
    {
        QFETCH(int, field);
        QFETCH(QVariant, value);
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, readBack);

        UserMetaData metaData(m_path);
        QCOMPARE(write(metaData, Field(field), value), UserMetaData::StatusOk);
        // The stored bytes are checked before the library reads them back. A wrong encoding shared
        // by setter and getter would survive a round trip, but not this comparison.
        const std::optional<QByteArray> seen = AttrTools::get(m_path, attributeName(Field(field)));
        QVERIFY2(seen, "getfattr finds no attribute");
        QCOMPARE(*seen, stored);
        // An invalid readBack stands for "the same as written", so just the rows that lose
        // something on the way have to state a second value.
        QCOMPARE(read(metaData, Field(field)), readBack.isValid() ? readBack : value);
    }

    void valuesSetFromOutsideRead_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QVariant>("expected");

        // Splitting "a, b,,c," gives "a", " b", an empty part, "c" and another empty part. The two
        // empty ones are dropped, but the blank before "b" belongs to the tag.
        QTest::newRow("tags split at commas, empty parts dropped, spaces kept")
            << int(Tags) << QByteArray("a, b,,c,") << QVariant(QStringList{QStringLiteral("a"), QStringLiteral(" b"), QStringLiteral("c")});
        QTest::newRow("tags text beginning with a comma") << int(Tags) << QByteArray(",x") << QVariant(QStringList{QStringLiteral("x")});
        QTest::newRow("non-ASCII tags") << int(Tags) << QByteArray("\xc3\xa9t\xc3\xa9,\xd0\xbb\xd0\xb5\xd1\x82\xd0\xbe")
                                        << QVariant(QStringList{QStringLiteral("été"), QStringLiteral("лето")});
        QTest::newRow("a negative rating") << int(Rating) << QByteArray("-2") << QVariant(-2);
        // The whole text has to be a number. The leading 4 is not picked out, and the result is
        // the same 0 as for a file without a rating.
        QTest::newRow("a rating that is not an integer") << int(Rating) << QByteArray("4 stars") << QVariant(0);
        // The length is given because the constructor would otherwise stop at the NUL: 6 letters,
        // the NUL and 5 letters make 12 bytes. The reader ends the text at the first NUL, and in
        // the next row the terminating NUL is dropped likewise.
        QTest::newRow("a comment with a NUL byte in the middle")
            << int(Comment) << QByteArray("before\0after", 12) << QVariant(QStringLiteral("before"));
        QTest::newRow("a comment stored with a terminating NUL")
            << int(Comment) << QByteArray("C string\0", 9) << QVariant(QStringLiteral("C string"));
        // The blank is not a valid URL character, yet the result equals the URL with %20. Other
        // programs may store such text, as the library itself does with its decoded form.
        QTest::newRow("an origin URL with a raw space, parsed tolerantly")
            << int(OriginUrl) << QByteArray("https://example.org/a b") << QVariant(QUrl::fromEncoded("https://example.org/a%20b"));
        QTest::newRow("a non-ASCII e-mail subject") << int(EmailSubject) << QByteArray("\xe4\xbc\x9a\xe8\xad\xb0")
                                                    << QVariant(QStringLiteral("会議"));
        QTest::newRow("an e-mail sender") << int(EmailSender) << QByteArray("a@example.org") << QVariant(QStringLiteral("a@example.org"));
        QTest::newRow("an e-mail message id") << int(EmailMessageId) << QByteArray("<id@example.org>")
                                              << QVariant(QStringLiteral("<id@example.org>"));
        QTest::newRow("a free attribute") << int(FreeAttribute) << QByteArray("free text") << QVariant(QStringLiteral("free text"));
    }

    void valuesSetFromOutsideRead()
    {
        QFETCH(int, field);
        QFETCH(QByteArray, stored);
        QFETCH(QVariant, expected);

        // setfattr plays the other program here. The library object is created afterwards and has
        // to find the value in the file.
        QVERIFY(AttrTools::set(m_path, attributeName(Field(field)), stored));
        UserMetaData metaData(m_path);
        QCOMPARE(read(metaData, Field(field)), expected);
    }

    void keyIsAppendedUnchanged()
    {
        // Writes under the full name and reads with the key "xdg.comment". The free accessors add
        // nothing but "user.", so they reach the attributes of the typed accessors as well.
        QVERIFY(AttrTools::set(m_path, QStringLiteral("user.xdg.comment"), "shared"));
        UserMetaData metaData(m_path);
        QCOMPARE(metaData.attribute(QStringLiteral("xdg.comment")), QStringLiteral("shared"));
        QVERIFY(metaData.hasAttribute(QStringLiteral("xdg.comment")));
    }

    void emptyValueRemovesAttribute_data()
    {
        addEveryField();
    }

    void emptyValueRemovesAttribute()
    {
        QFETCH(int, field);
        const QString name = attributeName(Field(field));
        // "7" is a valid stored value for every field, the rating included, so there is something
        // to remove in each row.
        QVERIFY(AttrTools::set(m_path, name, "7"));
        // A second attribute on the same file shows that removing one leaves the others alone.
        QVERIFY(AttrTools::set(m_path, QStringLiteral("user.ox.bystander"), "stays"));

        UserMetaData metaData(m_path);
        QCOMPARE(write(metaData, Field(field), emptyValue(Field(field))), UserMetaData::StatusOk);
        // getfattr must find no attribute at all. One left behind with an empty value would come
        // back as an empty byte array, which is not the same as nothing.
        QVERIFY2(!AttrTools::get(m_path, name), "the attribute is still there");
        QCOMPARE(read(metaData, Field(field)), emptyValue(Field(field)));
        QCOMPARE(AttrTools::get(m_path, QStringLiteral("user.ox.bystander")), std::optional<QByteArray>("stays"));
    }

    void attributeWithEmptyValueExists()
    {
        // With an empty value AttrTools::set() leaves out the value option and the attribute is
        // created empty. attribute() returns an empty string for this and for a missing one, so
        // hasAttribute() is the way to tell them apart.
        QVERIFY(AttrTools::set(m_path, QStringLiteral("user.ox.empty"), QByteArray()));
        UserMetaData metaData(m_path);
        QVERIFY(metaData.hasAttribute(QStringLiteral("ox.empty")));
        QCOMPARE(metaData.attribute(QStringLiteral("ox.empty")), QString());
        QVERIFY(!metaData.hasAttribute(QStringLiteral("ox.missing")));
    }

    void queryAttributes_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<UserMetaData::Attributes>("mask");
        QTest::addColumn<UserMetaData::Attributes>("expected");

        const QStringList none;
        const QStringList tagsAndOther{QStringLiteral("user.xdg.tags"), QStringLiteral("user.ox.custom")};
        // An ordinary mask selects which kinds to report. NoAttributes as the mask asks a
        // different question, whether the file has any attribute, and is answered with
        // AllAttributes for yes and NoAttributes for no.
        QTest::newRow("no attributes, every mask") << none << UserMetaData::Attributes(UserMetaData::AllAttributes)
                                                   << UserMetaData::Attributes(UserMetaData::NoAttributes);
        QTest::newRow("no attributes, asked whether there is any")
            << none << UserMetaData::Attributes(UserMetaData::NoAttributes) << UserMetaData::Attributes(UserMetaData::NoAttributes);
        QTest::newRow("tags and another, every mask")
            << tagsAndOther << UserMetaData::Attributes(UserMetaData::AllAttributes)
            << (UserMetaData::TagsAttribute | UserMetaData::OtherAttributes);
        QTest::newRow("tags and another, asked for tags")
            << tagsAndOther << UserMetaData::Attributes(UserMetaData::TagsAttribute) << UserMetaData::Attributes(UserMetaData::TagsAttribute);
        QTest::newRow("tags and another, asked for others")
            << tagsAndOther << UserMetaData::Attributes(UserMetaData::OtherAttributes)
            << UserMetaData::Attributes(UserMetaData::OtherAttributes);
        // The answer is what was asked for and is present: the rating is missing from the file,
        // and the other attribute was not asked about.
        QTest::newRow("tags and another, asked for rating and tags")
            << tagsAndOther << (UserMetaData::RatingAttribute | UserMetaData::TagsAttribute)
            << UserMetaData::Attributes(UserMetaData::TagsAttribute);
        QTest::newRow("tags and another, asked whether there is any")
            << tagsAndOther << UserMetaData::Attributes(UserMetaData::NoAttributes) << UserMetaData::Attributes(UserMetaData::AllAttributes);
        // 0x7F has the seven lowest bits set, one for each fixed key. The bit for other attributes
        // stays clear, although the mask asks for it.
        QTest::newRow("the seven fixed keys")
            << QStringList{QStringLiteral("user.xdg.tags"), QStringLiteral("user.tirel.rating"), QStringLiteral("user.xdg.comment"),
                           QStringLiteral("user.xdg.origin.url"), QStringLiteral("user.xdg.origin.email.subject"),
                           QStringLiteral("user.xdg.origin.email.sender"), QStringLiteral("user.xdg.origin.email.message-id")}
            << UserMetaData::Attributes(UserMetaData::AllAttributes) << UserMetaData::Attributes(0x7F);
        // Attribute names are case-sensitive, so "user.XDG.tags" is a name of its own and not the
        // tags attribute.
        QTest::newRow("a fixed key in other letter case counts as another attribute")
            << QStringList{QStringLiteral("user.XDG.tags")} << UserMetaData::Attributes(UserMetaData::AllAttributes)
            << UserMetaData::Attributes(UserMetaData::OtherAttributes);
        // Names outside "user." are not reported under any kind, not even as other attributes. The
        // next row shows that they still count when asked whether there is any attribute at all.
        QTest::newRow("only a system attribute, every mask")
            << QStringList{QStringLiteral("trusted.ox.system")} << UserMetaData::Attributes(UserMetaData::AllAttributes)
            << UserMetaData::Attributes(UserMetaData::NoAttributes);
        QTest::newRow("only a system attribute, asked whether there is any")
            << QStringList{QStringLiteral("trusted.ox.system")} << UserMetaData::Attributes(UserMetaData::NoAttributes)
            << UserMetaData::Attributes(UserMetaData::AllAttributes);
    }

    void queryAttributes()
    {
        QFETCH(QStringList, names);
        QFETCH(UserMetaData::Attributes, mask);
        QFETCH(UserMetaData::Attributes, expected);

        for (const QString &name : names) {
            // Setting a "trusted." attribute needs privileges that an ordinary user lacks, so that
            // failure skips the row. For a "user." name the same failure is a real one, as
            // initTestCase() has found support for those.
            if (!AttrTools::set(m_path, name, "1")) {
                QVERIFY2(!name.startsWith(QLatin1String("user.")), qPrintable(name));
                QSKIP("system attributes need privileges this test does not have");
            }
        }
        QCOMPARE(UserMetaData(m_path).queryAttributes(mask), expected);
    }

    void symbolicLink()
    {
        QVERIFY(AttrTools::set(m_path, QStringLiteral("user.xdg.tags"), "kept"));
        const QString link = m_dir.filePath(QStringLiteral("link"));
        QVERIFY(QFile::link(m_path, link));

        UserMetaData metaData(link);
        // The object keeps the path it was given, the link's, while the attributes it reads and
        // writes are those of the target. Checking through m_path with getfattr proves that the
        // target was changed.
        QCOMPARE(metaData.filePath(), link);
        QCOMPARE(metaData.tags(), QStringList{QStringLiteral("kept")});
        QCOMPARE(metaData.setUserComment(QStringLiteral("through the link")), UserMetaData::StatusOk);
        QCOMPARE(AttrTools::get(m_path, QStringLiteral("user.xdg.comment")), std::optional<QByteArray>("through the link"));
        // Exactly two bits: the tags set from outside and the comment set through the link. Any
        // further bit would fail the comparison.
        QCOMPARE(metaData.queryAttributes(UserMetaData::AllAttributes), UserMetaData::TagsAttribute | UserMetaData::CommentAttribute);

        // What was set through the link can be removed through it.
        QCOMPARE(metaData.setTags({}), UserMetaData::StatusOk);
        QCOMPARE(metaData.setUserComment(QString()), UserMetaData::StatusOk);
        QCOMPARE(AttrTools::get(m_path, QStringLiteral("user.xdg.tags")), std::nullopt);
        QCOMPARE(AttrTools::get(m_path, QStringLiteral("user.xdg.comment")), std::nullopt);
        QCOMPARE(metaData.tags(), QStringList());
        // cleanup() deletes just the row's own file, so the link is removed here.
        QFile::remove(link);
    }

    void missingFile_data()
    {
        addEveryField();
    }

    void missingFile()
    {
        QFETCH(int, field);
        const QString missing = m_dir.filePath(QStringLiteral("missing"));
        UserMetaData metaData(missing);
        // A missing file says nothing about the file system, so support is assumed. Compare
        // fileSystemWithoutExtendedAttributes(), where the answer is false.
        QVERIFY2(metaData.isSupported(), "only a definite no-support error answers false");
        QCOMPARE(read(metaData, Field(field)), emptyValue(Field(field)));
        QVERIFY(!metaData.hasAttribute(QLatin1String(freeKey)));
        QCOMPARE(metaData.queryAttributes(UserMetaData::AllAttributes), UserMetaData::Attributes(UserMetaData::NoAttributes));
        QCOMPARE(metaData.queryAttributes(UserMetaData::NoAttributes), UserMetaData::Attributes(UserMetaData::NoAttributes));
        // Reading and querying must not create the file as a side effect.
        QVERIFY(!QFile::exists(missing));
    }

    void setterFailures_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<UserMetaData::Status>("status");
        const QList<QPair<const char *, Field>> fields = {
            {"tags", Tags},
            {"rating", Rating},
            {"comment", Comment},
            {"origin URL", OriginUrl},
            {"e-mail subject", EmailSubject},
            {"e-mail sender", EmailSender},
            {"e-mail message id", EmailMessageId},
            {"free attribute", FreeAttribute},
        };
        // These texts do double duty: they appear in the row names, and setterFailures() compares
        // them to set up its file. A text changed here alone would leave its row running against
        // an ordinary writable file.
        const QList<QPair<const char *, UserMetaData::Status>> kinds = {
            {"missing file", UserMetaData::StatusFileNotFound},
            {"read-only file", UserMetaData::StatusPermissionDenied},
            {"no attribute support", UserMetaData::StatusNotSupported},
            {"value too large", UserMetaData::StatusNoSpace},
            {"symbolic link loop", UserMetaData::StatusOtherError},
        };
        // Five kinds by eight fields make 40 rows, less the one that is skipped: 39.
        for (const auto &kind : kinds) {
            for (const auto &field : fields) {
                if (kind.second == UserMetaData::StatusNoSpace && field.second == Rating)
                    continue; // a number is never too large
                QTest::addRow("%s, %s", kind.first, field.first) << int(field.second) << QString::fromLatin1(kind.first) << kind.second;
            }
        }
    }

    // Every setter says why it failed, for a value and (but for the size) for a removal.
    void setterFailures()
    {
        QFETCH(int, field);
        QFETCH(QString, kind);
        QFETCH(UserMetaData::Status, status);

        QString path = m_path;
        if (kind == QLatin1String("missing file")) {
            path = m_dir.filePath(QStringLiteral("missing"));
        } else if (kind == QLatin1String("no attribute support")) {
            if (!QFile::exists(QStringLiteral("/proc/self/status")))
                QSKIP("no procfs to stand for a file system without extended attributes");
            // The file exists but its file system refuses extended attributes, so the error is
            // about support and not about a missing file.
            path = QStringLiteral("/proc/self/status");
        } else if (kind == QLatin1String("symbolic link loop")) {
            path = m_dir.filePath(QStringLiteral("loop"));
            // All rows of this kind use the name "loop", so the link of the row before is removed
            // first. It points to itself: resolving it never reaches a file, and the system
            // reports an error that has no status of its own.
            QFile::remove(path);
            QVERIFY(QFile::link(path, path));
        } else if (kind == QLatin1String("read-only file")) {
            // Read permission for others lets a user who does not own the file open it, while
            // nobody may write. The mode is changed before privileges are dropped, since changing
            // it takes the owner's rights.
            QVERIFY(QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
        }
        UserMetaData metaData(path);
        // Permission bits do not stop root, so a run as root would succeed where a failure is
        // expected. The guard is created for this kind alone and stays until the function returns,
        // covering both writes below.
        std::optional<WithoutFileSystemPrivileges> unprivileged;
        if (kind == QLatin1String("read-only file"))
            unprivileged.emplace();
        const bool tooLarge = status == UserMetaData::StatusNoSpace;
        QCOMPARE(write(metaData, Field(field), tooLarge ? hugeValue(Field(field)) : QVariant(QStringLiteral("7"))), status);
        // No attribute was set beforehand, yet the removal has to report the same failure and not
        // StatusOk for having nothing to remove. An oversized value has no counterpart here, as a
        // removal carries no value.
        if (!tooLarge)
            QCOMPARE(write(metaData, Field(field), emptyValue(Field(field))), status);
    }

    void fileSystemWithoutExtendedAttributes()
    {
        // procfs refuses extended attributes; it is only read here.
        const QString path = QStringLiteral("/proc/self/status");
        if (!QFile::exists(path)) {
            QSKIP("no procfs to stand for a file system without extended attributes");
        }
        UserMetaData metaData(path);
        // Here the system gives a definite answer, so isSupported() is false, and the getters fall
        // back to the same empty values as for an absent attribute.
        QVERIFY(!metaData.isSupported());
        QVERIFY(!metaData.hasAttribute(QStringLiteral("test")));
        QCOMPARE(metaData.userComment(), QString());
        QCOMPARE(metaData.tags(), QStringList());
        QCOMPARE(metaData.queryAttributes(UserMetaData::AllAttributes), UserMetaData::Attributes(UserMetaData::NoAttributes));

        // The counter-check: an isSupported() that returned false for everything would pass the
        // checks above.
        QVERIFY(UserMetaData(m_path).isSupported());
    }

    void copiesAreIndependent()
    {
        UserMetaData first(m_path);
        UserMetaData second(first);
        QCOMPARE(second.filePath(), m_path);
        // Assigning to the copy must not change the path of the object it was copied from.
        second = UserMetaData(QStringLiteral("relative/path"));
        QCOMPARE(second.filePath(), QStringLiteral("relative/path"));
        QCOMPARE(first.filePath(), m_path);
        // This write goes to the relative path. Once second names m_path again, the empty comment
        // shows that nothing of it reached that file or stayed in the object.
        second.setUserComment(QStringLiteral("seen by both"));
        second = first;
        QCOMPARE(second.userComment(), QString());
        // The objects are independent, but the file is shared: second sees what first wrote after
        // the assignment, so a value is read from the file and not kept from earlier.
        first.setUserComment(QStringLiteral("seen by both"));
        QCOMPARE(second.userComment(), QStringLiteral("seen by both"));
    }

    // Every setter, and a group of changes through update(), waits for the lock the
    // writers hold while they carry the attributes over to a new version of the
    // file: set meanwhile, a value would land on the version about to be replaced.
    void changesWaitForTheFileLock_data()
    {
        addEveryField();
        // -1 is no Field. It marks the row that makes two changes through update(), and the test
        // must check for it before casting.
        QTest::newRow("rating and comment in one update") << -1;
    }

    void changesWaitForTheFileLock()
    {
        QFETCH(int, field);
        // flock() needs no write access, so a read-only descriptor is enough. The lock belongs to
        // this opening of the file: a setter that opens the file itself has to wait, even within
        // the same process.
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::flock(fd, LOCK_EX), 0);
        QAtomicInt released(0);
        QThread *holder = QThread::create([&]() {
            QThread::msleep(300);
            // The flag is raised before the lock is released. The other way round, the setter
            // could finish between the two steps and the main thread would read 0 although it had
            // waited.
            released.storeRelease(1);
            ::flock(fd, LOCK_UN);
        });
        holder->start();
        UserMetaData metaData(m_path);
        UserMetaData::Status status;
        if (field < 0) {
            // The changes are made on the object passed in, and the first failure is returned, so
            // the comment is not attempted after a failed rating.
            status = metaData.update([](UserMetaData &locked) {
                const UserMetaData::Status rating = locked.setRating(4);
                return rating == UserMetaData::StatusOk ? locked.setUserComment(QStringLiteral("grouped")) : rating;
            });
        } else {
            status = write(metaData, Field(field), QStringLiteral("7"));
        }
        // Read as soon as the setter returns. After holder->wait() the flag is 1 in any case and
        // would prove nothing.
        const bool waited = released.loadAcquire();
        // The thread uses local variables by reference, so it is joined before the checks: a
        // failing QCOMPARE returns at once and would leave it with dangling references.
        holder->wait();
        delete holder;
        ::close(fd);
        QCOMPARE(status, UserMetaData::StatusOk);
        QVERIFY2(waited, "changed while another held the file's lock");
        if (field < 0) {
            QCOMPARE(metaData.rating(), 4);
            QCOMPARE(metaData.userComment(), QStringLiteral("grouped"));
        }
    }

    // Threads adding and removing tags at once, each through an object of its own,
    // lose none of the others' changes.
    void concurrentTagChangesKeepEveryTag()
    {
        // Gives the file one tag that all four threads will remove, so that removals compete with
        // additions as well.
        UserMetaData(m_path).setTags({QStringLiteral("doomed")});
        QVector<QThread *> threads;
        for (int t = 0; t < 4; ++t) {
            threads.append(QThread::create([this, t]() {
                UserMetaData metaData(m_path);
                for (int i = 0; i < 10; ++i) {
                    // All tags share one comma-joined attribute, so adding one means reading the
                    // list and writing it back. Without a lock around both steps, two threads
                    // could read the same list and the later write would drop the other's tag.
                    metaData.addTag(QStringLiteral("t%1-%2").arg(t).arg(i));
                    metaData.addTag(QStringLiteral("t%1-%2").arg(t).arg(i)); // a tag the file has is not added twice
                }
                // The first thread to get here removes the tag; for the others it is already gone,
                // which is no error.
                metaData.removeTag(QStringLiteral("doomed"));
            }));
            threads.last()->start();
        }
        for (QThread *thread : qAsConst(threads)) {
            thread->wait();
            delete thread;
        }
        QStringList tags = UserMetaData(m_path).tags();
        // 4 threads with 10 tags each make 40, from "t0-0" to "t3-9". A lost change gives fewer
        // and a tag added twice gives more. Counting again without duplicates rules out that the
        // two cancel out.
        QCOMPARE(tags.size(), 40);
        QVERIFY(!tags.contains(QStringLiteral("doomed")));
        tags.removeDuplicates();
        QCOMPARE(tags.size(), 40);
        // Read back, "a,b" would be two tags, so addTag() refuses it. setTags() does take such a
        // tag, as the row with the comma in writtenValuesReadBackWithGetfattr_data() shows.
        QCOMPARE(UserMetaData(m_path).addTag(QStringLiteral("a,b")), UserMetaData::StatusOtherError);
        QCOMPARE(UserMetaData(m_path).removeTag(QStringLiteral("never there")), UserMetaData::StatusOk);
    }

    // A status is told to the user in words: every failure in words of its own.
    void statusesHaveTexts()
    {
        QVERIFY(UserMetaData::statusText(UserMetaData::StatusOk).isEmpty());
        QStringList texts;
        // Runs through the numbers between the two named values, so it relies on the failures
        // being numbered without gaps. A status added after StatusLocked is not covered until the
        // end of the loop is moved.
        for (int status = UserMetaData::StatusFileNotFound; status <= UserMetaData::StatusLocked; ++status) {
            const QString text = UserMetaData::statusText(UserMetaData::Status(status));
            QVERIFY2(!text.isEmpty() && !texts.contains(text), qPrintable(text));
            texts.append(text);
        }
    }

    // Another thread keeps replacing the value with a short and a much longer
    // one, so reads meet values that grew or shrank after their size probe.
    // However the race falls, a read yields one whole value, never a cut or an
    // empty one.
    void valueReplacedWhileReading()
    {
        const QString shortValue = QStringLiteral("short");
        // 3000 letters against 5, so a buffer sized for the short value cannot hold the long one.
        const QString longValue = QString(3000, QLatin1Char('L'));
        // Set before the writer starts: otherwise the first reads could find no comment and count
        // the empty string as wrong.
        UserMetaData(m_path).setUserComment(shortValue);

        QAtomicInt stop(0);
        QThread *writer = QThread::create([&]() {
            UserMetaData metaData(m_path);
            // The first value written is the long one, as i starts at 0, and from then on the two
            // alternate until stop is raised.
            for (int i = 0; !stop.loadAcquire(); ++i) {
                metaData.setUserComment(i % 2 ? shortValue : longValue);
            }
        });
        writer->start();
        UserMetaData metaData(m_path);
        int wrong = 0;
        for (int i = 0; i < 3000; ++i) {
            const QString value = metaData.userComment();
            if (value != shortValue && value != longValue) {
                // Wrong reads are counted and judged after the loop. A failing check inside it
                // would return while the writer still runs and uses these local variables.
                ++wrong;
            }
        }
        // The flag goes up before the wait, since the writer's loop has no other end.
        stop.storeRelease(1);
        writer->wait();
        delete writer;
        QCOMPARE(wrong, 0);
    }
};

// Runs the private slots in the order they are declared, with init() and cleanup() around each
// row; no display is needed.
QTEST_GUILESS_MAIN(UserMetaDataTest)
#include "usermetadatatest.moc"
