/*
 * Feeds errno values to the writers' classifier and to the user metadata one, and compares each
 * result with a table. A row holds the error number, the expected WriteStatus code and the
 * expected UserMetaData status; QTest runs classification() once per row of classification_data().
 * Several numbers share one outcome, as ENOENT and ENOTDIR do. The two results run in parallel
 * except for ENODATA, which is Failed for a writer but StatusOk for a setter. No file is touched,
 * so the rows depend on neither the file system nor the user's rights.
 */
#include "pluginsupport/errorstatus_p.h"
#include "usermetadata/xattr_p.h"

#include <QTest>

#include <cerrno>

using Velmora::UserMetaData;
using Velmora::WriteStatus;

// QTest keeps table cells by meta type, so both enums must be declared before addColumn() and
// QFETCH can use them.
Q_DECLARE_METATYPE(Velmora::WriteStatus::Code)
Q_DECLARE_METATYPE(Velmora::UserMetaData::Status)

// One classification of the system's error numbers for every writer and the
// user metadata setters: a file or an attribute that cannot be written for
// the same reason reads the same to the caller.
class ErrorStatusTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void classification_data()
    {
        QTest::addColumn<int>("error");
        QTest::addColumn<WriteStatus::Code>("code");
        QTest::addColumn<UserMetaData::Status>("userStatus");

        QTest::newRow("the file is gone") << ENOENT << WriteStatus::FileNotFound << UserMetaData::StatusFileNotFound;
        QTest::newRow("a file where a directory of the path should be")
            << ENOTDIR << WriteStatus::FileNotFound << UserMetaData::StatusFileNotFound;
        QTest::newRow("no permission") << EACCES << WriteStatus::PermissionDenied
                                       << UserMetaData::StatusPermissionDenied;
        QTest::newRow("operation not permitted")
            << EPERM << WriteStatus::PermissionDenied << UserMetaData::StatusPermissionDenied;
        QTest::newRow("read-only file system")
            << EROFS << WriteStatus::PermissionDenied << UserMetaData::StatusPermissionDenied;
        QTest::newRow("a program that is running")
            << ETXTBSY << WriteStatus::PermissionDenied << UserMetaData::StatusPermissionDenied;
        QTest::newRow("the file system cannot hold extended attributes")
            << ENOTSUP << WriteStatus::NotSupported << UserMetaData::StatusNotSupported;
        QTest::newRow("the disk is full") << ENOSPC << WriteStatus::NoSpace << UserMetaData::StatusNoSpace;
        QTest::newRow("the quota is used up") << EDQUOT << WriteStatus::NoSpace << UserMetaData::StatusNoSpace;
        QTest::newRow("the file size limit is reached") << EFBIG << WriteStatus::NoSpace << UserMetaData::StatusNoSpace;
        QTest::newRow("an attribute larger than the file system takes")
            << E2BIG << WriteStatus::NoSpace << UserMetaData::StatusNoSpace;
        QTest::newRow("no room for the attribute") << ERANGE << WriteStatus::NoSpace << UserMetaData::StatusNoSpace;
        // EIO and EINVAL share the general outcome, so a caller cannot tell them apart by code
        // alone.
        QTest::newRow("an input/output error") << EIO << WriteStatus::Failed << UserMetaData::StatusOtherError;
        QTest::newRow("an error of no known kind") << EINVAL << WriteStatus::Failed << UserMetaData::StatusOtherError;
        // Only a setter's removal can meet it: what is not there is removed already.
        QTest::newRow("removing an attribute that is not there")
            << ENODATA << WriteStatus::Failed << UserMetaData::StatusOk;
    }

    void classification()
    {
        QFETCH(int, error);
        QFETCH(WriteStatus::Code, code);
        QFETCH(UserMetaData::Status, userStatus);
        // A failed QCOMPARE returns from the function, so a wrong writer code leaves the setter
        // status of that row unchecked.
        QCOMPARE(Velmora::writeStatusCodeForError(error), code);
        QCOMPARE(Velmora::Xattr::statusForError(error), userStatus);
    }
};

QTEST_GUILESS_MAIN(ErrorStatusTest)

#include "errorstatustest.moc"
