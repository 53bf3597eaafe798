#pragma once
// A small album for tests and for the example host: the album's tables with a few
// pictures, written through this layer in the Jet dialect as the host's own album
// tools would write them.
//
// Tables (columns in this order):
//   Pictures         PicID LONG NOT NULL (unique index "PrimaryKey", WITH PRIMARY),
//                    PicFilename TEXT(255), PicDirectory TEXT(255), PicDriveLetter TEXT(2),
//                    PicDriveType SHORT, PicDriveSerial LONG, PicDriveVolLab TEXT(255),
//                    PicDescription MEMO, PicDate DATETIME, PicDateConfirmed YESNO,
//                    PicDateMask TEXT(10), PicFileDate DATETIME, PicFileSize LONG,
//                    PicHeight LONG, PicWidth LONG, PicRotate SHORT, PicSource TEXT(255),
//                    PicPopupNote MEMO, PicQuality SHORT, PicLandscapeSize LONG
//   Keywords         PicId LONG NOT NULL, Keyword TEXT(64)
//   Attributes       PicId LONG NOT NULL, Attribute TEXT(64), Data TEXT(255)
//   RemovableVolumes PicDriveSerial LONG, PicDriveVolLab TEXT(255), UserSpecifiedVolumeName TEXT(255)
//   EXIF_Comments    PicId LONG NOT NULL (unique index "EXIF_PrimaryKey"), EXIF_Make TEXT(64),
//                    EXIF_Model TEXT(64), EXIF_fStop SINGLE, EXIF_DateTimeOriginal DATETIME,
//                    each custom column with an index "IDX_" + its name
//   IPTC_Comments    PicId LONG NOT NULL (unique index "IPTC_PrimaryKey"), IPTC_Caption TEXT(255)
//                    (index "IDX_IPTC_Caption")
//
// A picture's file is the drive's root, PicDirectory (with its leading and trailing
// "/") and PicFilename.
//
// Tests and the example host (lumori-host) use it through the lumori_database
// library, which Grenlow links publicly.

#include "platform/automation/Export.h"
#include "platform/database/Connection.h"
#include "platform/database/Recordset.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace database {

inline const QString JetProvider = QStringLiteral("Microsoft.Jet.OLEDB.4.0");

struct LUMORI_EXPORT TestPicture {
    qint32 PicID = 0;
    QString PicFilename;
    QString PicDirectory = QStringLiteral("/");
    QString PicDriveLetter = QStringLiteral("C");
    qint32 PicDriveType = 2;   // fixed
    qint32 PicDriveSerial = 0;
    QString PicDriveVolLab = QStringLiteral(" ");
    QString PicDescription;
    QDateTime PicDate;
    bool PicDateConfirmed = false;
    QString PicDateMask = QStringLiteral("day");
    QDateTime PicFileDate;
    qint32 PicFileSize = 0;
    qint32 PicHeight = 0;
    qint32 PicWidth = 0;
    qint32 PicRotate = 0;
    QString PicSource;
    QString PicPopupNote;
    qint32 PicQuality = -1;
    qint32 PicLandscapeSize = 1;
    QStringList Keywords;
    QString ExifMake; // EXIF_Comments row when not empty
    QString ExifModel;
};

// Three pictures: 1 on the fixed drive C ("/home/photos/", label "system"), 2 on a CD
// labelled "Holiday CD" (serial 305419896), 3 on the network share "//server/photos".
LUMORI_EXPORT QList<TestPicture> sampleTestPictures();

// "Provider=<provider>;Data Source=<path>;"
LUMORI_EXPORT QString albumConnectionString(const QString& path, const QString& provider = JetProvider);

// Creates the album file at path (which must not exist) with the tables above and the
// pictures, and returns an open connection with the provider text given.
LUMORI_EXPORT Connection createTestAlbum(const QString& path, const QList<TestPicture>& pictures = sampleTestPictures(),
                                         const QString& provider = JetProvider);
// Adds one picture (its keywords and EXIF row too).
LUMORI_EXPORT void addTestPicture(const Connection& album, const TestPicture& picture);

// The Pictures table opened as the host opens it for look-ups: table-direct, keyset
// cursor, optimistic locking, ordered by the index "PrimaryKey" (so Seek works).
LUMORI_EXPORT Recordset openPicturesTable(const Connection& album);

} // namespace database
