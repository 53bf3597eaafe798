/*
 * Builds a small album database for tests. sampleTestPictures supplies three pictures that fill
 * different sets of fields. createTestAlbum creates the database through the catalog, runs the
 * schema statements in order, and then inserts each picture through addTestPicture. addTestPicture
 * writes one Pictures row, one Keywords row per keyword, and an EXIF_Comments row only when a make
 * or model is set. openPicturesTable opens Pictures directly on its primary key so callers can
 * Seek by PicID.
 */
#include "platform/database/TestAlbum.h"

#include "platform/database/Catalog.h"
#include "platform/database/Types.h"

namespace database {

namespace {

// A null QString becomes the database's Null, so a text field left null is stored as NULL; an
// empty but non-null string is stored as text.
QVariant textOrNull(const QString& s) { return s.isNull() ? Null() : QVariant(s); }

} // namespace

QList<TestPicture> sampleTestPictures()
{
    // The three pictures cover different cases: a has keywords, EXIF make and model and a
    // confirmed date; b has neither keywords nor EXIF, so it gets no Keywords or EXIF_Comments
    // rows; c also has no description and a drive serial of -1.
    QList<TestPicture> out;
    TestPicture a;
    a.PicID = 1;
    a.PicFilename = QStringLiteral("beach.jpg");
    a.PicDirectory = QStringLiteral("/home/photos/");
    a.PicDriveLetter = QStringLiteral("C");
    a.PicDriveType = 2;
    a.PicDriveSerial = 0x1234ABCD;
    a.PicDriveVolLab = QStringLiteral("system");
    a.PicDescription = QStringLiteral("On the beach");
    a.PicDate = QDateTime(QDate(2003, 7, 4), QTime(9, 5, 0));
    a.PicDateConfirmed = true;
    a.PicFileDate = QDateTime(QDate(2003, 7, 4), QTime(9, 5, 0));
    a.PicFileSize = 123456;
    a.PicHeight = 480;
    a.PicWidth = 640;
    a.PicQuality = 3;
    a.Keywords = {QStringLiteral("beach"), QStringLiteral("summer")};
    a.ExifMake = QStringLiteral("Canon");
    a.ExifModel = QStringLiteral("PowerShot");
    out.append(a);

    TestPicture b;
    b.PicID = 2;
    b.PicFilename = QStringLiteral("castle.jpg");
    b.PicDirectory = QStringLiteral("/photos/");
    b.PicDriveLetter = QStringLiteral("E");
    b.PicDriveType = 4;
    b.PicDriveSerial = 305419896;
    b.PicDriveVolLab = QStringLiteral("Holiday CD");
    b.PicDescription = QStringLiteral("Castle on the hill");
    b.PicDate = QDateTime(QDate(2004, 8, 1), QTime(14, 30, 0));
    b.PicFileSize = 234567;
    b.PicHeight = 768;
    b.PicWidth = 1024;
    out.append(b);

    TestPicture c;
    c.PicID = 3;
    c.PicFilename = QStringLiteral("garden.jpg");
    c.PicDirectory = QStringLiteral("/pictures/");
    c.PicDriveLetter = QStringLiteral("F");
    c.PicDriveType = 3;
    c.PicDriveSerial = -1;
    c.PicDriveVolLab = QStringLiteral("//server/photos");
    c.PicDate = QDateTime(QDate(2005, 5, 20), QTime(10, 0, 0));
    c.PicFileSize = 345678;
    out.append(c);
    return out;
}

QString albumConnectionString(const QString& path, const QString& provider)
{
    // For example, path "/tmp/a.mdb" with provider "P" gives "Provider=P;Data Source=/tmp/a.mdb;",
    // which includes the trailing semicolon.
    return QStringLiteral("Provider=") + provider + QStringLiteral(";Data Source=") + path + u';';
}

Connection createTestAlbum(const QString& path, const QList<TestPicture>& pictures, const QString& provider)
{
    adox::Catalog cat;
    Connection album = cat.Create(albumConnectionString(path, provider));
    // The statements run in this order for a reason: each primary key index follows its table, and
    // each EXIF column is added by ALTER before its index is created. WITH IGNORE NULL leaves rows
    // whose value is Null out of those indexes.
    static const char* const ddl[] = {
        "CREATE TABLE Pictures (PicID LONG NOT NULL, PicFilename TEXT(255), PicDirectory TEXT(255), "
        "PicDriveLetter TEXT(2), PicDriveType SHORT, PicDriveSerial LONG, PicDriveVolLab TEXT(255), "
        "PicDescription MEMO, PicDate DATETIME, PicDateConfirmed YESNO, PicDateMask TEXT(10), "
        "PicFileDate DATETIME, PicFileSize LONG, PicHeight LONG, PicWidth LONG, PicRotate SHORT, "
        "PicSource TEXT(255), PicPopupNote MEMO, PicQuality SHORT, PicLandscapeSize LONG)",
        "CREATE UNIQUE INDEX PrimaryKey ON Pictures (PicID) WITH PRIMARY",
        "CREATE TABLE Keywords (PicId LONG NOT NULL, Keyword TEXT(64))",
        "CREATE INDEX Keywords_PicId ON Keywords (PicId)",
        "CREATE TABLE Attributes (PicId LONG NOT NULL, Attribute TEXT(64), Data TEXT(255))",
        "CREATE TABLE RemovableVolumes (PicDriveSerial LONG, PicDriveVolLab TEXT(255), "
        "UserSpecifiedVolumeName TEXT(255))",
        "CREATE TABLE EXIF_Comments (PicId LONG NOT NULL)",
        "CREATE UNIQUE INDEX EXIF_PrimaryKey ON EXIF_Comments (PicId) WITH PRIMARY",
        "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Make Text(64) NULL;",
        "CREATE INDEX IDX_EXIF_Make ON EXIF_Comments (EXIF_Make ASC) WITH IGNORE NULL;",
        "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Model Text(64) NULL;",
        "CREATE INDEX IDX_EXIF_Model ON EXIF_Comments (EXIF_Model ASC) WITH IGNORE NULL;",
        "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_fStop Single NULL;",
        "CREATE INDEX IDX_EXIF_fStop ON EXIF_Comments (EXIF_fStop ASC) WITH IGNORE NULL;",
        "ALTER TABLE EXIF_Comments ADD COLUMN EXIF_DateTimeOriginal DateTime NULL;",
        "CREATE INDEX IDX_EXIF_DateTimeOriginal ON EXIF_Comments (EXIF_DateTimeOriginal ASC) WITH IGNORE NULL;",
        "CREATE TABLE IPTC_Comments (PicId LONG NOT NULL, IPTC_Caption TEXT(255) NULL)",
        "CREATE UNIQUE INDEX IPTC_PrimaryKey ON IPTC_Comments (PicId) WITH PRIMARY",
        "CREATE INDEX IDX_IPTC_Caption ON IPTC_Comments (IPTC_Caption ASC) WITH IGNORE NULL;",
    };
    // The statements are plain ASCII, so reading them as Latin-1 gives the same text.
    for (const char* statement : ddl)
        album.Execute(QString::fromLatin1(statement));
    // Pictures are inserted only after the whole schema exists, because the inserts need all four
    // tables.
    for (const TestPicture& p : pictures)
        addTestPicture(album, p);
    return album;
}

void addTestPicture(const Connection& album, const TestPicture& p)
{
    Connection c = album;
    // The twenty placeholders are bound in the order of the column list. Dates go in as
    // dateStorageText, or as Null when the QDateTime is invalid, as with b's unset PicFileDate.
    // PicDateConfirmed is written as the integer 1 or 0.
    c.Execute(QStringLiteral("INSERT INTO Pictures (PicID, PicFilename, PicDirectory, PicDriveLetter, PicDriveType, "
                             "PicDriveSerial, PicDriveVolLab, PicDescription, PicDate, PicDateConfirmed, PicDateMask, "
                             "PicFileDate, PicFileSize, PicHeight, PicWidth, PicRotate, PicSource, PicPopupNote, "
                             "PicQuality, PicLandscapeSize) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              nullptr,
              {p.PicID, textOrNull(p.PicFilename), textOrNull(p.PicDirectory), textOrNull(p.PicDriveLetter),
               p.PicDriveType, p.PicDriveSerial, textOrNull(p.PicDriveVolLab), textOrNull(p.PicDescription),
               p.PicDate.isValid() ? QVariant(dateStorageText(p.PicDate)) : Null(), qint64(p.PicDateConfirmed ? 1 : 0),
               textOrNull(p.PicDateMask),
               p.PicFileDate.isValid() ? QVariant(dateStorageText(p.PicFileDate)) : Null(), p.PicFileSize,
               p.PicHeight, p.PicWidth, p.PicRotate, textOrNull(p.PicSource), textOrNull(p.PicPopupNote),
               p.PicQuality, p.PicLandscapeSize});
    // Each keyword becomes its own row keyed by PicID, so picture a yields two Keywords rows with
    // PicId 1.
    for (const QString& k : p.Keywords)
        c.Execute(QStringLiteral("INSERT INTO Keywords (PicId, Keyword) VALUES (?, ?)"), nullptr, {p.PicID, k});
    // The EXIF row is written only when make or model is non-empty, so EXIF_Comments, whose PicId
    // is unique, holds at most one row per picture. A missing make or model is stored as Null.
    if (!p.ExifMake.isEmpty() || !p.ExifModel.isEmpty())
        c.Execute(QStringLiteral("INSERT INTO EXIF_Comments (PicId, EXIF_Make, EXIF_Model) VALUES (?, ?, ?)"), nullptr,
                  {p.PicID, textOrNull(p.ExifMake), textOrNull(p.ExifModel)});
}

Recordset openPicturesTable(const Connection& album)
{
    Recordset rs;
    // Naming PrimaryKey with adCmdTableDirect lets callers Seek on PicID. The keyset cursor allows
    // moving backward, and the optimistic lock makes the record set editable.
    rs.setIndex(QStringLiteral("PrimaryKey"));
    rs.Open(QStringLiteral("Pictures"), album, adOpenKeyset, adLockOptimistic, adCmdTableDirect);
    return rs;
}

} // namespace database
