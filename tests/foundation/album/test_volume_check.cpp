// Whether a catalogued picture is online: the album's drive columns against a table of
// volumes whose roots are folders made by the test.
#include "AlbumFixture.h"

#include "foundation/utilities/VolumeCheck.h"
#include "platform/scripting/Drives.h"

#include <QDir>

using namespace utilities;
using namespace albumtest;
using namespace database;
using scripting::Volume;

namespace {

// A volume table that counts each request for its volume list, so a test can show that no drive
// was examined.
class CountingTable : public scripting::FixedVolumeTable {
public:
    using FixedVolumeTable::FixedVolumeTable;
    QList<Volume> volumes() override
    {
        ++asked;
        return FixedVolumeTable::volumes();
    }
    int asked = 0;
};

// Installs the counting table as the process-wide volume table for each test and removes it again
// in TearDown. rs is the album's Pictures table, used by the checks for seeking.
class VolumeFixture : public AlbumFixture {
protected:
    void SetUp() override
    {
        AlbumFixture::SetUp();
        table = std::make_shared<CountingTable>();
        scripting::setVolumeTable(table);
        rs = openPicturesTable(album);
    }
    void TearDown() override { scripting::setVolumeTable(nullptr); }

    // Adds a volume whose root is a new folder under folder + "/vol/" plus the lower-case letter;
    // e.g. "E" gives folder + "/vol/e". The returned reference points into the table's list, and
    // any later append may move it.
    Volume& volume(const QString& letter, scripting::DriveType type, const QString& name, quint32 serial,
                   bool ready = true, const QString& share = {})
    {
        Volume v;
        v.letter = letter;
        v.mountPoint = folder + QStringLiteral("/vol/") + letter.toLower();
        QDir().mkpath(v.mountPoint);
        v.type = type;
        v.volumeName = name;
        v.serialNumber = serial;
        v.ready = ready;
        v.shareName = share;
        table->entries().append(v);
        return table->entries().last();
    }
    // Writes a file under the mount point volume() made for the same letter; relative is the
    // catalogued directory plus file name.
    QString put(const QString& letter, const QString& relative)
    {
        return testsupport::writeFile(folder + QStringLiteral("/vol/") + letter.toLower() + relative, "picture");
    }

    std::shared_ptr<CountingTable> table;
    Recordset rs;
    QString found;
};

} // namespace

// D is not ready and is passed over. The disc is known by serial and label, not by letter. E says
// "HOLIDAY CD" and F "Holiday CD", and both match the same catalogue entry, so the label
// comparison ignores case.
TEST_F(VolumeFixture, ACdIsFoundInWhicheverDriveHoldsIt)
{
    volume(QStringLiteral("C"), scripting::Fixed, QStringLiteral("System"), 0x1234ABCD);
    volume(QStringLiteral("D"), scripting::CDRom, QString(), 0, false);
    volume(QStringLiteral("E"), scripting::CDRom, QStringLiteral("HOLIDAY CD"), 305419896);
    const QString file = put(QStringLiteral("E"), QStringLiteral("/photos/castle.jpg"));
    EXPECT_TRUE(CheckIfImageIsOnline(&services, rs, 2, found));
    EXPECT_EQ(found, file);
    EXPECT_EQ(rs.Fields(QStringLiteral("PicID")).Value().toInt(), 2); // left on the picture's record

    // the same disc in another drive
    table->entries().removeLast();
    volume(QStringLiteral("F"), scripting::CDRom, QStringLiteral("Holiday CD"), 305419896);
    const QString moved = put(QStringLiteral("F"), QStringLiteral("/photos/castle.jpg"));
    // Cleared so the second check proves found was set again.
    found.clear();
    EXPECT_TRUE(CheckIfImageIsOnline(&services, rs, 2, found));
    EXPECT_EQ(found, moved);

    // the fixed drive's picture
    const QString beach = put(QStringLiteral("C"), QStringLiteral("/home/photos/beach.jpg"));
    EXPECT_TRUE(CheckIfImageIsOnline(&services, rs, 1, found));
    EXPECT_EQ(found, beach);
    EXPECT_TRUE(services.calls.isEmpty());
}

// Same label, another serial: no match, and found is left as it was. Once Seek puts rs on picture
// 2, the only drive is also rejected directly.
TEST_F(VolumeFixture, AnotherSerialIsAnotherDisc)
{
    volume(QStringLiteral("E"), scripting::CDRom, QStringLiteral("Holiday CD"), 11111);
    put(QStringLiteral("E"), QStringLiteral("/photos/castle.jpg"));
    found = QStringLiteral("untouched");
    EXPECT_FALSE(CheckIfImageIsOnline(&services, rs, 2, found));
    EXPECT_EQ(found, QStringLiteral("untouched"));
    rs.Seek(QVariant(2));
    EXPECT_FALSE(IsThisTheCorrectVolume(rs, scripting::Drives().first()));
}

// Both E and F carry the disc, but only F holds the file. The check still reports false and leaves
// found empty, so it does not go on to F after E.
TEST_F(VolumeFixture, AMatchingDiscWithoutTheFileEndsTheSearch)
{
    volume(QStringLiteral("E"), scripting::CDRom, QStringLiteral("Holiday CD"), 305419896);
    volume(QStringLiteral("F"), scripting::CDRom, QStringLiteral("Holiday CD"), 305419896);
    put(QStringLiteral("F"), QStringLiteral("/photos/castle.jpg"));
    EXPECT_FALSE(CheckIfImageIsOnline(&services, rs, 2, found));
    EXPECT_TRUE(found.isEmpty());
}

// The card's label is stored in lower case while the drive reports "CARD", and D, listed first, is
// not ready; the match still lands on E.
TEST_F(VolumeFixture, DrivesThatAreNotReadyAreSkipped)
{
    TestPicture card;
    card.PicID = 5;
    card.PicFilename = QStringLiteral("img_0001.jpg");
    card.PicDirectory = QStringLiteral("/DCIM/100/");
    card.PicDriveType = 1;
    card.PicDriveSerial = 77;
    card.PicDriveVolLab = QStringLiteral("card");
    addTestPicture(album, card);
    volume(QStringLiteral("D"), scripting::Removable, QString(), 0, false);
    volume(QStringLiteral("E"), scripting::Removable, QStringLiteral("CARD"), 77);
    const QString file = put(QStringLiteral("E"), QStringLiteral("/DCIM/100/img_0001.jpg"));
    EXPECT_TRUE(CheckIfImageIsOnline(&services, rs, 5, found));
    EXPECT_EQ(found, file);
}

TEST_F(VolumeFixture, NetworkSharesMatchByShareOrByTheFile)
{
    volume(QStringLiteral("G"), scripting::Remote, QString(), 0, true, QStringLiteral("//server/photos"));
    const QString file = put(QStringLiteral("G"), QStringLiteral("/pictures/garden.jpg"));
    EXPECT_TRUE(CheckIfImageIsOnline(&services, rs, 3, found));
    EXPECT_EQ(found, file);

    // a share catalogued without a label: any ready network drive without a volume
    // name that holds the file
    TestPicture p;
    p.PicID = 6;
    p.PicFilename = QStringLiteral("y.jpg");
    p.PicDirectory = QStringLiteral("/x/");
    p.PicDriveType = 3;
    // A single blank is what stands for the missing label here.
    p.PicDriveVolLab = QStringLiteral(" ");
    addTestPicture(album, p);
    volume(QStringLiteral("H"), scripting::Remote, QString(), 0, true, QString());
    found.clear();
    // Before the file exists the unlabelled share is refused, so the match below rests only on the
    // file being present.
    EXPECT_FALSE(CheckIfImageIsOnline(&services, rs, 6, found));
    const QString y = put(QStringLiteral("H"), QStringLiteral("/x/y.jpg"));
    EXPECT_TRUE(CheckIfImageIsOnline(&services, rs, 6, found));
    EXPECT_EQ(found, y);
}

// Picture 404 is not in the album, so the check returns false without asking for the volume list
// and reports nothing.
TEST_F(VolumeFixture, APictureWithoutARecordLeavesTheDrivesAlone)
{
    volume(QStringLiteral("C"), scripting::Fixed, QStringLiteral("System"), 0x1234ABCD);
    EXPECT_FALSE(CheckIfImageIsOnline(&services, rs, 404, found));
    EXPECT_EQ(table->asked, 0);
    EXPECT_TRUE(services.calls.isEmpty());
}

// With rs past its last record, reading it fails. The error's description is the standard text
// followed by one CRLF-terminated line per drive property. A property that itself fails on the
// not-ready drive is written as a bracketed error note instead of ending the report.
TEST_F(VolumeFixture, AFailedCheckDescribesTheDrive)
{
    Volume& d = volume(QStringLiteral("E"), scripting::CDRom, QStringLiteral("X"), 5, false);
    rs.MoveLast();
    rs.MoveNext(); // no current record
    const automation::Error e = errorRaisedBy([&] { IsThisTheCorrectVolume(rs, scripting::Drive(d)); });
    EXPECT_EQ(e.number, ErrNoCurrentRecord);
    EXPECT_EQ(e.source, QStringLiteral("Utilities/IsThisTheCorrectVolume at line: 10 sub-section: CheckDrv"));
    const QString root = d.mountPoint;
    EXPECT_EQ(e.description, errorDescription(ErrNoCurrentRecord) + QStringLiteral("\r\n")
                                 + QStringLiteral("Drive: E\r\nType: 4\r\nIsReady: False\r\npath: ") + root
                                 + QStringLiteral("\r\nRootFolder: ") + root
                                 + QStringLiteral("\r\nSerialNumber: [Error 47 on drv.SerialNumber]\r\nShareName: \r\n"
                                                  "VolumeName: [Error 47 on drv.VolumeName]\r\n"));
}

// A closed recordset raises object-closed with the routine and sub-section in the source. The
// description is the plain text, without drive lines.
TEST_F(VolumeFixture, OtherFailuresReachTheCallerWithTheirLine)
{
    volume(QStringLiteral("E"), scripting::CDRom, QStringLiteral("Holiday CD"), 305419896);
    rs.Close();
    const automation::Error e = errorRaisedBy([&] { CheckIfImageIsOnline(&services, rs, 2, found); });
    EXPECT_EQ(e.number, ErrObjectClosed);
    EXPECT_EQ(e.source, QStringLiteral("Utilities/CheckIfImageIsOnline at line: 20 sub-section: Initialize"));
    EXPECT_EQ(e.description, errorDescription(ErrObjectClosed));
}
