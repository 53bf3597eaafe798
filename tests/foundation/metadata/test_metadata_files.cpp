// EXIFhandler and IPTChandler on JPEG and TIFF files written with Exiv2: reading, the
// byte form round trip, content detection, stale values, time stamps and the album.

#include "tests/foundation/metadata/MetadataFixture.h"

#include "host/CraftedMetadata.h"
#include "platform/database/TestAlbum.h"
#include "platform/forms/Modal.h"
#include "platform/scripting/Dictionary.h"

#include <QFile>
#include <sys/stat.h>

using namespace metadatatest;
using grenlow::EXIFhandler;
using grenlow::IPTChandler;
using grenlow::metadata::isNull;

namespace {

// A date from a file: its fields, without a zone.
QDateTime dt(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); }

// The machine's zone set to `zone` (the TZ variable) while it lives.
class MachineZone {
public:
    // Records whether TZ was set and its old value before overwriting it, so the destructor can
    // put back exactly what was there; tzset makes the C library re-read TZ so local-time
    // conversions use the new zone at once.
    explicit MachineZone(const char* zone) : had_(qEnvironmentVariableIsSet("TZ")), was_(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~MachineZone()
    {
        // had_ is needed because qgetenv returns an empty array both for an unset TZ and for one
        // set to empty; without it an unset TZ would come back as set to empty.
        if (had_)
            qputenv("TZ", was_);
        else
            qunsetenv("TZ");
        // Called again after restoring so that later tests convert times in the machine's own
        // zone, not the one this object set.
        tzset();
    }

private:
    // Whether TZ existed when the object was built; it decides between restoring and unsetting.
    bool had_;
    // The old TZ value, used only when had_ is true.
    QByteArray was_;
};

// Uses EXPECT_TRUE rather than ASSERT_TRUE because gtest's ASSERT macros only work in functions
// returning void; on failure the path is still returned, so the caller's own reading assertion
// fails next.
QString sample(const QString& name, const char* format = "JPG", int seed = 0)
{
    const QString path = picturePath(name);
    EXPECT_TRUE(lumorihost::writeSamplePicture(path, format, seed));
    return path;
}

// Lets a test set the exact Exif and IPTC entries through the callback before the picture is
// written, instead of taking the fixed sample.
QString picture(const QString& name, const std::function<void(Exiv2::ExifData&, Exiv2::IptcData&)>& fill,
                const char* format = "JPG")
{
    const QString path = picturePath(name);
    EXPECT_TRUE(lumorihost::writeMetadataPicture(path, format, fill));
    return path;
}

// Both handlers report into the one RecordingServices object, so a single check of s.reports()
// covers EXIF and IPTC reading alike; control is the object every reading call is handed.
struct Handlers {
    testsupport::RecordingServices s;
    EXIFhandler exif;
    IPTChandler iptc;
    imaging::ImageControl control;
    Handlers()
    {
        exif.SetApplicationContext(&s);
        iptc.SetApplicationContext(&s);
    }
};

} // namespace

// Runs the same checks for a JPEG and a TIFF; SCOPED_TRACE tags each failure with the format being
// tested.
TEST(ExifFiles, SampleJpegAndTiffRoundTripThroughTheByteForm)
{
    for (const char* format : {"JPG", "TIFF"}) {
        SCOPED_TRACE(format);
        Handlers h;
        // The extension follows the first letter of the format: "JPG" gives sample.jpg and "TIFF"
        // gives sample.tif.
        const QString path = sample(QStringLiteral("sample.") + (format[0] == 'J' ? "jpg" : "tif"), format);
        ASSERT_TRUE(h.exif.GetExifObject(h.control, path));
        EXPECT_TRUE(h.exif.ByteFormValid());
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_Make"), QStringLiteral("Kesto Corp.")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_DateTimeOriginal"), dt(2003, 4, 13, 16, 45, 12)));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_ExposureTime"), QStringLiteral("1/250")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_fStop"), F(11)));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_ApertureValue"), F(5.7)));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_Flash"), QStringLiteral("Fired")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_UserComment"), QStringLiteral("Seen from the south side")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_ExifVersion"), QStringLiteral("02.20")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_GPSLatitude"), QStringLiteral("029\u00B0 58' 51\"")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_GPSVersionId"), QStringLiteral("2.0.0.0")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_GPSAltitudeRef"), QVariant::fromValue(uchar(0))));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_ISOSpeedRating"), QVariant::fromValue(qint16(400))));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_SubjectLocation"), QVariant::fromValue(QList<qint16>{996, 455})));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_FileSource"), QStringLiteral("Digital Still Camera")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_SceneType"), QStringLiteral("directly photographed image")));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_GPSTimeStamp"), dt(1899, 12, 30, 14, 45, 12)));
        EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_SubSecTimeOriginal"), F(0.241)));

        // The bytes serve the same values without the file.
        EXIFhandler back;
        back.SetApplicationContext(&h.s);
        back.ExifByteArray(h.exif.ExifByteArray());
        // Only non-null values are counted, so the loop cannot pass just because both sides are
        // null; at least 60 fields must carry a real value.
        int compared = 0;
        for (const QString& key : h.exif.FieldNames()) {
            const QVariant fromFile = h.exif.ExifValue(key);
            EXPECT_TRUE(sameValue(back.ExifValue(key), fromFile)) << key.toStdString();
            compared += isNull(fromFile) ? 0 : 1;
        }
        EXPECT_GE(compared, 60);
        EXPECT_TRUE(h.s.reports().isEmpty());
    }
}

// The cases show that letter case or a missing extension does not stop a read, while PNG content
// under a .jpg name is refused by both handlers.
TEST(ExifFiles, ContentDecidesWhatIsRead)
{
    Handlers h;
    const QString jpeg = sample("a.jpg");
    const QString tiff = sample("b.tif", "TIFF");
    struct Case {
        QString name;
        QString from;
        bool read;
    };
    const QString png = picturePath("c.png");
    // An 8 by 8 PNG, used as content that neither handler reads.
    QImage(8, 8, QImage::Format_RGB32).save(png, "PNG");
    const QList<Case> cases = {
        {"photo.jpeg", jpeg, true}, {"PHOTO.JPG", jpeg, true}, {"scan.TIFF", tiff, true},
        {"scan.tif", tiff, true},   {"noext", jpeg, true},     {"clip.jpg", png, false},
    };
    for (const Case& c : cases) {
        const QString path = picturePath(c.name);
        // QFile::copy does not overwrite an existing file, so the target is removed first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(c.from, path));
        // The error flag and comment slot 100 are set before each pair of calls, so the checks
        // after them show what the handlers did to the control.
        h.control.setEnableMethodErrors(true);
        h.control.setComment(100, QStringLiteral("left"));
        EXPECT_EQ(h.exif.GetExifObject(h.control, path), c.read) << c.name.toStdString();
        EXPECT_EQ(h.iptc.GetIPTCObject(h.control, path), c.read) << c.name.toStdString();
        // The flag is still on after both calls, so the handlers switch it back on if they change
        // it.
        EXPECT_TRUE(h.control.enableMethodErrors());
        // IPTChandler clears the slots on every call.
        EXPECT_FALSE(h.control.comment(100).isValid());
        // Slot 5 is checked as well, so clearing is not limited to the slot set above.
        EXPECT_FALSE(h.control.comment(5).isValid());
    }
    // A refused file leaves the control alone in EXIFhandler.
    h.control.setComment(100, QStringLiteral("left"));
    EXPECT_FALSE(h.exif.GetExifObject(h.control, png));
    EXPECT_EQ(h.control.comment(100).toString(), "left");
    // FIFOs and missing files are refused without blocking.
    const QString fifo = picturePath("pipe.jpg");
    // A named pipe with a .jpg name; opening a FIFO for reading blocks until a writer appears, so
    // the test would hang if a handler opened it as an ordinary file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_FALSE(h.exif.GetExifObject(h.control, fifo));
    EXPECT_FALSE(h.iptc.GetIPTCObject(h.control, fifo));
    EXPECT_FALSE(h.exif.GetExifObject(h.control, picturePath("missing.jpg")));
    // After the failed reads no value from the earlier successful read is served.
    EXPECT_TRUE(isNull(h.exif.ExifValue("EXIF_Make")));
}

TEST(ExifFiles, AFileWithoutExifLeavesNoStaleBytes)
{
    Handlers h;
    // A successful read first, so there are bytes that could go stale.
    ASSERT_TRUE(h.exif.GetExifObject(h.control, sample("a.jpg")));
    ASSERT_FALSE(h.exif.ExifByteArray().isEmpty());
    const QString plain = picturePath("plain.jpg");
    // A JPEG with no EXIF, written by QImage, so its content passes the JPEG check but has nothing
    // to read.
    QImage(8, 8, QImage::Format_RGB32).save(plain, "JPG");
    EXPECT_FALSE(h.exif.GetExifObject(h.control, plain));
    // The refused read empties the byte form, marks it invalid and drops every value, instead of
    // leaving the previous file's data.
    EXPECT_TRUE(h.exif.ExifByteArray().isEmpty());
    EXPECT_FALSE(h.exif.ByteFormValid());
    EXPECT_TRUE(isNull(h.exif.ExifValue("EXIF_Make")));
}

TEST(ExifFiles, KeptValuesAndTheLongTextBoundary)
{
    Handlers h;
    const QString path = picture("edge.jpg", [](Exiv2::ExifData& e, Exiv2::IptcData&) {
        // Lengths of 251 and 252 sit one apart, on either side of the long-text boundary the test
        // name refers to.
        e["Exif.Image.Artist"] = std::string(251, 'a');
        e["Exif.Image.Copyright"] = std::string(252, 'b');
        e["Exif.Image.Make"] = "";
        lumorihost::exifSet(e, "Exif.Photo.UserComment", Exiv2::undefined, "65 83 67 73 73 0 0 0 0 0");
        lumorihost::exifSet(e, "Exif.GPSInfo.GPSVersionID", Exiv2::unsignedByte, "0 0 0 0");
        e["Exif.Image.Model"] = "Caf\xe9"; // not UTF-8: Windows-1252
    });
    ASSERT_TRUE(h.exif.GetExifObject(h.control, path));
    // The empty Make and this UserComment are left out of FileValues, while the GPSVersionID,
    // whose numbers are all zero, is kept.
    EXPECT_FALSE(h.exif.FileValues().contains("EXIF_Make"));
    EXPECT_FALSE(h.exif.FileValues().contains("EXIF_UserComment"));
    EXPECT_TRUE(h.exif.FileValues().contains("EXIF_GPSVersionId"));
    // The Model bytes are not UTF-8 and still come back as the accented text.
    EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_Model"), QStringLiteral("Caf\u00E9")));
    const QByteArray form = h.exif.ExifByteArray();
    // Guards the slices below: mid and left return shorter arrays on a short form, so this check
    // makes such a form fail here.
    ASSERT_GE(form.size(), 255 + 258);
    EXPECT_EQ(form.left(4), QByteArray::fromHex("ff000a00"));
    EXPECT_EQ(form.mid(255, 6), QByteArray::fromHex("000100000b00"));
    EXPECT_EQ(form.mid(255 + 258, 5), QByteArray::fromHex("0800100043")); // "Café" under Model: 4 + 4
}

TEST(ExifFiles, TimestampFromFileTakesTheFirstGoodDate)
{
    Handlers h;
    // Set before the call so that the check after it shows the flag is left on.
    h.control.setEnableMethodErrors(true);
    EXPECT_TRUE(sameValue(h.exif.ExifTimestampFromFile(h.control, sample("a.jpg")), dt(2003, 4, 13, 16, 45, 12)));
    EXPECT_TRUE(h.control.enableMethodErrors());
    const QString partial = picture("partial.jpg", [](Exiv2::ExifData& e, Exiv2::IptcData&) {
        // Neither of the first two dates is usable: DateTimeOriginal has no time part and
        // DateTimeDigitized is all zeros, so the result comes from Image.DateTime, 2004-05-06
        // 07:08:09.
        e["Exif.Photo.DateTimeOriginal"] = "2003:04:13";
        e["Exif.Photo.DateTimeDigitized"] = "0000:00:00 00:00:00";
        e["Exif.Image.DateTime"] = "2004:05:06 07:08:09";
    });
    EXPECT_TRUE(sameValue(h.exif.ExifTimestampFromFile(h.control, partial), dt(2004, 5, 6, 7, 8, 9)));
    // A missing file gives a null value without a report and with the error flag still on.
    EXPECT_TRUE(isNull(h.exif.ExifTimestampFromFile(h.control, picturePath("missing.jpg"))));
    EXPECT_TRUE(h.control.enableMethodErrors());
    EXPECT_TRUE(h.s.reports().isEmpty());
}

TEST(ExifFiles, DatesStayWholeInEveryZone)
{
    // Dates inside a daylight-saving gap (31 March 2024, 02:00-03:00 in Berlin and
    // 10 March 2024 in New York) and inside a repeated hour (27 October 2024 in Berlin):
    // a date from a file has no zone, so each comes back as written.
    const struct {
        const char* zone;
        const char* exifText;
        const char* iptcDate;
        const char* iptcTime;
        QDateTime expected;
    } cases[] = {
        {"Europe/Berlin", "2024:03:31 02:30:00", "20240331", "023000", dt(2024, 3, 31, 2, 30, 0)},
        {"Europe/Berlin", "2024:10:27 02:30:00", "20241027", "023000", dt(2024, 10, 27, 2, 30, 0)},
        {"America/New_York", "2024:03:10 02:15:30", "20240310", "021530", dt(2024, 3, 10, 2, 15, 30)},
        {"UTC", "2024:03:31 02:30:00", "20240331", "023000", dt(2024, 3, 31, 2, 30, 0)},
    };
    // Gives each case its own picture file name.
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.zone) + " " + c.exifText);
        const QString path = picture(QStringLiteral("zone%1.jpg").arg(n++), [&](Exiv2::ExifData& e, Exiv2::IptcData& i) {
            e["Exif.Photo.DateTimeOriginal"] = c.exifText;
            e["Exif.Photo.DateTimeDigitized"] = c.exifText;
            e["Exif.Image.DateTime"] = c.exifText;
            lumorihost::iptcAdd(i, "Iptc.Application2.DateCreated", c.iptcDate);
            lumorihost::iptcAdd(i, "Iptc.Application2.TimeCreated", c.iptcTime);
        });
        // The zone is set after the file is written and before the handlers exist, and lasts to
        // the end of the iteration, the album write included.
        const MachineZone zone(c.zone);
        Handlers h;
        ASSERT_TRUE(h.exif.GetExifObject(h.control, path));
        ASSERT_TRUE(h.iptc.GetIPTCObject(h.control, path));
        // Four ways to the same date: the EXIF value, the timestamp from the read, a fresh read
        // from the file, and the IPTC date and time joined.
        const QVariant values[] = {h.exif.ExifValue("EXIF_DateTimeOriginal"), h.exif.ExifTimestamp(),
                                   h.exif.ExifTimestampFromFile(h.control, path), h.iptc.IPTCTimestamp()};
        for (const QVariant& v : values) {
            // The type is asserted first so that toDateTime below is not a conversion from text.
            ASSERT_EQ(v.metaType(), QMetaType::fromType<QDateTime>()) << v.toString().toStdString();
            const QDateTime d = v.toDateTime();
            EXPECT_TRUE(d.isValid());
            // Date and time are compared on their own as well as through sameValue, so a shift of
            // an hour shows up in the time.
            EXPECT_EQ(d.date(), c.expected.date());
            EXPECT_EQ(d.time(), c.expected.time());
            EXPECT_TRUE(sameValue(v, c.expected));
        }
        EXPECT_TRUE(h.s.reports().isEmpty());

        // The album keeps the fields as written.
        const QString album = picturePath(QStringLiteral("zone%1.mdb").arg(n));
        database::Connection conn = database::createTestAlbum(album);
        database::Recordset rs;
        // Opened keyset and optimistic so the fields can be changed and written back by Update.
        rs.Open("SELECT * FROM EXIF_Comments WHERE PicId = 1", conn, database::adOpenKeyset, database::adLockOptimistic);
        ASSERT_FALSE(rs.Eof());
        database::Fields fields = rs.Fields();
        h.exif.UpdateADODBFields(fields);
        rs.Update();
        rs.Close();
        // A new query reads the stored value back instead of trusting the open recordset.
        database::Recordset back = conn.Execute("SELECT EXIF_DateTimeOriginal FROM EXIF_Comments WHERE PicId = 1");
        const QDateTime stored = back.Fields(0).Value().toDateTime();
        EXPECT_EQ(stored.date(), c.expected.date());
        EXPECT_EQ(stored.time(), c.expected.time());
    }
}

TEST(ExifFiles, CraftedFilesAnswerWithTheirOrdinaryValues)
{
    namespace crafted = lumorihost::crafted;
    Handlers h;
    // A maker note of array records sharing one 1 MiB block (never parsed).
    const QString tiff = testsupport::writeFile(picturePath("canon.tif"), crafted::makerNoteTiff(1 << 20));
    ASSERT_TRUE(h.exif.GetExifObject(h.control, tiff));
    EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_Make"), QStringLiteral("Canon")));
    EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_DateTimeOriginal"), dt(2003, 4, 13, 16, 45, 12)));
    EXPECT_TRUE(sameValue(h.exif.ExifTimestampFromFile(h.control, tiff), dt(2003, 4, 13, 16, 45, 12)));
    // The IPTC handler refuses this TIFF.
    EXPECT_FALSE(h.iptc.GetIPTCObject(h.control, tiff));
    // EXIF inside a PNG is read by no road, the time stamp from the file included.
    const QString png =
        testsupport::writeFile(picturePath("exif.png"), crafted::pngWithExif(crafted::makerNoteTiff(4096, 2)));
    EXPECT_FALSE(h.exif.GetExifObject(h.control, png));
    EXPECT_TRUE(isNull(h.exif.ExifTimestampFromFile(h.control, png)));
    // Keywords over many Photoshop segments: the first ones, up to the limits.
    const QString keywords = testsupport::writeFile(picturePath("keywords.jpg"), crafted::iptcKeywordsJpeg(300000));
    ASSERT_TRUE(h.iptc.GetIPTCObject(h.control, keywords));
    EXPECT_TRUE(h.iptc.IPTCValue("IPTC_Keywords").toString().startsWith("keyword0;keyword1;keyword2;"));
    // Neither the oversized nor the refused files produced a report.
    EXPECT_TRUE(h.s.reports().isEmpty());
}

TEST(ExifFiles, AFileReplacedBetweenTwoReadsIsReadAgain)
{
    Handlers h;
    const QString path = picture("replaced.jpg", [](Exiv2::ExifData& e, Exiv2::IptcData& i) {
        e["Exif.Image.Make"] = "First";
        lumorihost::iptcAdd(i, "Iptc.Application2.City", "Cairo");
    });
    ASSERT_TRUE(h.exif.GetExifObject(h.control, path));
    ASSERT_TRUE(h.iptc.GetIPTCObject(h.control, path));
    EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_Make"), QStringLiteral("First")));
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_City"), QStringLiteral("Cairo")));
    // Replaced by another file, then rewritten in place with a value of the same length.
    const QString other = picture("other.jpg", [](Exiv2::ExifData& e, Exiv2::IptcData& i) {
        e["Exif.Image.Make"] = "Second";
        lumorihost::iptcAdd(i, "Iptc.Application2.City", "Giza");
    });
    // rename replaces the file at path with a different file, so the second read has to pick up
    // the new content.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_TRUE(h.exif.GetExifObject(h.control, path));
    ASSERT_TRUE(h.iptc.GetIPTCObject(h.control, path));
    EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_Make"), QStringLiteral("Second")));
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_City"), QStringLiteral("Giza")));
    QByteArray bytes = testsupport::readFile(path);
    // The position of the first "Second" in the file; it must lie past the first byte.
    const qsizetype at = bytes.indexOf("Second");
    ASSERT_GT(at, 0);
    // "Third!" has the same six characters as "Second", so the file keeps its size and only its
    // content changes.
    bytes.replace(at, 6, "Third!");
    QFile f(path);
    // ReadWrite opens without truncating, and the whole buffer is written from offset 0, so the
    // file is rewritten in place.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
    f.close();
    ASSERT_TRUE(h.exif.GetExifObject(h.control, path));
    EXPECT_TRUE(sameValue(h.exif.ExifValue("EXIF_Make"), QStringLiteral("Third!")));
}

TEST(IptcFiles, ValuesVersionKeywordsAndTimestamp)
{
    Handlers h;
    ASSERT_TRUE(h.iptc.GetIPTCObject(h.control, sample("a.jpg")));
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_Version"), F(4)));
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_Keywords"), QStringLiteral("Pyramid;Egypt;Stone;Seven Wonders;Tavrin")));
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_City"), QStringLiteral("Cairo")));
    // DateCreated is served as text, while IPTCTimestamp joins it with the creation time into one
    // date.
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_DateCreated"), QStringLiteral("19991203")));
    EXPECT_TRUE(sameValue(h.iptc.IPTCTimestamp(), dt(1999, 12, 3, 8, 20, 37)));
    EXPECT_TRUE(isNull(h.iptc.IPTCValue("IPTC_FixtureIdentifier")));

    // Dates and times are written here with dashes, colons and a zone suffix.
    const QString v10 = picture("v10.jpg", [](Exiv2::ExifData&, Exiv2::IptcData& i) {
        lumorihost::iptcAdd(i, "Iptc.Application2.RecordVersion", "10");
        lumorihost::iptcAdd(i, "Iptc.Application2.DigitizationDate", "2001-02-03");
        lumorihost::iptcAdd(i, "Iptc.Application2.DigitizationTime", "10:11:12+00:00");
        lumorihost::iptcAdd(i, "Iptc.Application2.DateCreated", "1999-12-03");
        // UTF-8 bytes for the accented letter and the euro sign; the caption comes back as those
        // two characters.
        lumorihost::iptcAdd(i, "Iptc.Application2.Caption", "Caf\xc3\xa9 \xe2\x82\xac");
    });
    ASSERT_TRUE(h.iptc.GetIPTCObject(h.control, v10));
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_Version"), F(10)));
    EXPECT_TRUE(sameValue(h.iptc.IPTCTimestamp(), dt(2001, 2, 3, 10, 11, 12))); // creation time missing
    EXPECT_TRUE(sameValue(h.iptc.IPTCValue("IPTC_Caption"), QStringLiteral("Caf\u00E9 \u20AC")));
    EXPECT_TRUE(isNull(h.iptc.IPTCValue("IPTC_Keywords"))); // the earlier file's values are gone
    EXPECT_TRUE(h.s.reports().isEmpty());
}

TEST(IptcFiles, ValueBeforeAnyReadIsNullAndLogged)
{
    Handlers h;
    // Asking for a value before any file is read gives null and leaves exactly one report, from
    // GetIPTCValue, with putMessage false.
    EXPECT_TRUE(isNull(h.iptc.IPTCValue("IPTC_Caption")));
    const auto r = h.s.reports();
    ASSERT_EQ(r.size(), 1);
    EXPECT_EQ(r[0].source, "Grenlow/IPTChandler/GetIPTCValue");
    EXPECT_FALSE(r[0].putMessage);
}

TEST(IptcFiles, TableDefinitionsAndSamples)
{
    Handlers h;
    // 46 fields in all, 13 of them for display, from SubjectReference to Author.
    EXPECT_EQ(h.iptc.FieldNames().size(), 46);
    const QStringList shown = h.iptc.DisplayFieldNames();
    ASSERT_EQ(shown.size(), 13);
    EXPECT_EQ(shown.first(), "IPTC_SubjectReference");
    EXPECT_EQ(shown.last(), "IPTC_Author");
    scripting::Dictionary defs;
    h.iptc.GetFieldDefinitions(defs);
    EXPECT_EQ(defs.Count(), 46);
    // Definitions are column types as text, such as Text(3) NULL for the version.
    EXPECT_EQ(defs.Item("IPTC_Version").toString(), "Text(3) NULL");
    EXPECT_EQ(defs.Item("IPTC_Caption").toString(), "Text(255) NULL");
    scripting::Dictionary samples;
    h.iptc.GetFieldSamples(samples);
    EXPECT_EQ(samples.Item("IPTC_Keywords").toString(), "Pyramid;Egypt;Stone;Seven Wonders;Tavrin");
    // Samples keep numeric types: the release date as a 32-bit number and the version as a 16-bit
    // one.
    EXPECT_EQ(samples.Item("IPTC_ReleaseDate"), QVariant::fromValue(qint32(19991205)));
    EXPECT_EQ(samples.Item("IPTC_Version"), QVariant::fromValue(qint16(4)));
}

TEST(AlbumFields, UpdateWritesEveryFieldItCanAndCutsLongTexts)
{
    Handlers h;
    const QString album = testsupport::makeFolder("album") + "/album.mdb";
    database::Connection conn = database::createTestAlbum(album);
    // These columns are added so that UpdateADODBFields has extra fields to fill, of several
    // types.
    conn.Execute("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_ExposureTime Single NULL;"); // refuses "1/250"
    conn.Execute("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_Software Text(255) NULL;");
    conn.Execute("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_SubjectLocation Text(64) NULL;");
    conn.Execute("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_ISOSpeedRating Long NULL;");
    conn.Execute("ALTER TABLE EXIF_Comments ADD COLUMN EXIF_GPSLatitude Text(64) NULL;");
    const QString path = picture("long.jpg", [](Exiv2::ExifData& e, Exiv2::IptcData& i) {
        Exiv2::IptcData unused;
        lumorihost::fillSampleMetadata(e, unused);
        // 70 characters go into a column that holds 64, so they are cut to 64 and one truncation
        // box is shown.
        e["Exif.Image.Make"] = std::string(70, 'k');
        // Exactly 64 characters fit, so no box is shown for Model.
        e["Exif.Image.Model"] = std::string(64, 'm');
        lumorihost::iptcAdd(i, "Iptc.Application2.Caption", std::string(300, 'c'));
    });
    ASSERT_TRUE(h.exif.GetExifObject(h.control, path));
    ASSERT_TRUE(h.iptc.GetIPTCObject(h.control, path));
    // Clears the log so that only boxes from this update are counted.
    forms::clearShownLog();
    database::Recordset rs;
    rs.Open("SELECT * FROM EXIF_Comments WHERE PicId = 1", conn, database::adOpenKeyset, database::adLockOptimistic);
    ASSERT_FALSE(rs.Eof());
    database::Fields fields = rs.Fields();
    h.exif.UpdateADODBFields(fields);
    rs.Update();
    rs.Close();
    rs.Open("SELECT * FROM EXIF_Comments WHERE PicId = 1", conn);
    EXPECT_EQ(rs.Fields()["EXIF_Make"].Value().toString(), QString(64, 'k'));
    EXPECT_EQ(rs.Fields()["EXIF_Model"].Value().toString(), QString(64, 'm'));
    EXPECT_NEAR(rs.Fields()["EXIF_fStop"].Value().toDouble(), 11, 1e-6);
    EXPECT_EQ(rs.Fields()["EXIF_DateTimeOriginal"].Value().toDateTime(), QDateTime(QDate(2003, 4, 13), QTime(16, 45, 12)));
    EXPECT_EQ(rs.Fields()["EXIF_Software"].Value().toString(), "Pixmarten 2"); // after the refused field
    // The list of two numbers is stored as the text "(996, 455)".
    EXPECT_EQ(rs.Fields()["EXIF_SubjectLocation"].Value().toString(), "(996, 455)");
    EXPECT_EQ(rs.Fields()["EXIF_ISOSpeedRating"].Value().toInt(), 400);
    EXPECT_EQ(rs.Fields()["EXIF_GPSLatitude"].Value().toString(), QStringLiteral("029\u00B0 58' 51\""));
    // The refused ExposureTime must come back empty in any of the forms a null may take.
    EXPECT_TRUE(isNull(rs.Fields()["EXIF_ExposureTime"].Value()) || !rs.Fields()["EXIF_ExposureTime"].Value().isValid() ||
                rs.Fields()["EXIF_ExposureTime"].Value().isNull());
    rs.Close();
    // One truncation box (title and figures), then one message naming the refused field.
    const auto& shown = forms::shownLog();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].title, "EXIF Database Field");
    EXPECT_TRUE(shown[0].text.startsWith("The EXIF field EXIF_Make is 70 characters long and exceeds the maximum field "
                                         "size of 64 and has been truncated to:"));
    // The refused field is reported once through the services' Msgbox, naming ExposureTime and not
    // the field written after it.
    const auto boxes = h.s.callsTo("Msgbox");
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].args[0].contains("EXIF_ExposureTime"));
    EXPECT_FALSE(boxes[0].args[0].contains("EXIF_Software"));

    // IPTC: a caption of 300 characters into Text(255).
    forms::clearShownLog();
    rs.Open("SELECT * FROM IPTC_Comments WHERE PicId = 1", conn, database::adOpenKeyset, database::adLockOptimistic);
    // If the album has no IPTC row for picture 1 yet, one is added with PicId 1 so the update has
    // a row to write.
    if (rs.Eof()) {
        rs.AddNew();
        rs.Fields()["PicId"].setValue(1);
    }
    database::Fields ifields = rs.Fields();
    h.iptc.UpdateADODBFields(ifields);
    rs.Update();
    rs.Close();
    rs.Open("SELECT * FROM IPTC_Comments WHERE PicId = 1", conn);
    // The 300-character caption is cut to the 255 the column holds.
    EXPECT_EQ(rs.Fields()["IPTC_Caption"].Value().toString(), QString(255, 'c'));
    ASSERT_EQ(forms::shownLog().size(), 1);
    // The IPTC truncation box carries the same title as the EXIF one.
    EXPECT_EQ(forms::shownLog()[0].title, "EXIF Database Field");
    EXPECT_TRUE(forms::shownLog()[0].text.startsWith("The IPTC field IPTC_Caption is 300 characters long"));
}
