// EXIFhandler: the tag table, every format code through the byte form, the byte form's
// bytes and its reader's limits.

#include "tests/foundation/metadata/MetadataFixture.h"

#include "platform/scripting/Dictionary.h"

using namespace metadatatest;
using grenlow::EXIFhandler;
using grenlow::metadata::isNull;
using grenlow::metadata::Null;
namespace eb = grenlow::exifbytes;

namespace {

// Writes one record for the key's tag id, loads it as the handler's whole byte form and reads the
// key back, so each case sees only its own record. The EXPECT fails the test if appendRecord
// rejects the raw value.
QVariant viaBytes(EXIFhandler& h, const QString& key, const QVariant& raw)
{
    QByteArray form;
    EXPECT_TRUE(eb::appendRecord(form, tagIdOf(h, key), raw));
    h.ExifByteArray(form);
    return h.ExifValue(key);
}

// A date from a file: its fields, without a zone.
QDateTime dt(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::UTC); }

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

} // namespace

// Setting the context a second time rebuilds the table rather than appending to it, so the count
// stays 70. The removed fields are absent, DisplayFieldNames is a fixed subset of thirteen names,
// and no report is made.
TEST(ExifTable, SeventyRowsInOrderAndRebuiltTheSame)
{
    testsupport::RecordingServices s;
    EXIFhandler h;
    h.SetApplicationContext(&s);
    ASSERT_EQ(h.ExifTable().size(), 70);
    EXPECT_EQ(h.ExifTableLast(), 69);
    h.SetApplicationContext(&s);
    ASSERT_EQ(h.ExifTable().size(), 70);
    const QStringList names = h.FieldNames();
    EXPECT_EQ(names.first(), "EXIF_Artist");
    EXPECT_EQ(names.last(), "EXIF_GPSDestDistance");
    EXPECT_EQ(names[27], "EXIF_fStop");
    EXPECT_EQ(names[28], "EXIF_UserComment");
    for (const char* gone : {"EXIF_MakerNote", "EXIF_OptoElectricCoefficient", "EXIF_SpatialFrequencyResponse",
                             "EXIF_CFAPattern"})
        EXPECT_FALSE(names.contains(QString::fromLatin1(gone))) << gone;
    EXPECT_TRUE(names.contains("EXIF_GPSDestLongitudeRE"));
    EXPECT_TRUE(names.contains("EXIF_GPSDop"));
    EXPECT_EQ(h.DisplayFieldNames(),
              QStringList({"EXIF_Make", "EXIF_Model", "EXIF_DateTimeOriginal", "EXIF_ExposureBiasValue",
                           "EXIF_SubjectDistance", "EXIF_MeteringMode", "EXIF_LightSource", "EXIF_Flash",
                           "EXIF_ExposureTime", "EXIF_fStop", "EXIF_UserComment", "EXIF_ExposureProgram",
                           "EXIF_ISOSpeedRating"}));
    EXPECT_EQ(h.ExifTable()[0].ValueCount, 0);  // Artist: no count
    EXPECT_EQ(h.ExifTable()[33].ValueCount, 0); // ISOSpeedRating
    EXPECT_EQ(h.ExifTable()[12].ValueCount, 20);
    EXPECT_TRUE(s.reports().isEmpty());
}

struct FormatCase {
    const char* name;
    const char* key;
    QVariant raw;
    QVariant expected;
};

// Case names start with the format code they exercise. Worked numbers: 10/2500 reduces by 10 to
// "1/250". Aperture 5 is √2⁵ ≈ 5.66, kept as 5.7; -4 gives 2⁻² = 0.25, and 0 gives 1. Shutter 8 is
// 2⁻⁸ ≈ 0.0039, shown as 0.004, and -1/3 is kept as -0.33. 58.85 minutes becomes 58' 51" since
// 0.85 × 60 = 51. A power too large for a double gives Null.
TEST(ExifFormats, EveryFormatCode)
{
    // Out-of-range date fields carry over: month 13, day 0, hour 24 and second 60 land one minute
    // after the start of the next year. The GPS time keeps whole seconds (24.5 reads 24), and a
    // year of 99 stays 99. A user comment with a header of zeros still yields its text, and
    // Unicode text reads right in either byte order. A bare eight-byte header gives an invalid
    // value, not Null.
    const QList<FormatCase> cases = {
        {"0 text", "EXIF_Make", QStringLiteral("Kesto Corp."), QStringLiteral("Kesto Corp.")},
        {"0 digitized date stays text", "EXIF_DateTimeDigitized", QStringLiteral("2003:04:13 16:46:21"),
         QStringLiteral("2003:04:13 16:46:21")},
        {"0 number", "EXIF_ColorSpace", QVariant::fromValue(qint16(1)), QVariant::fromValue(qint16(1))},
        {"0 byte", "EXIF_GPSAltitudeRef", QVariant::fromValue(uchar(1)), QVariant::fromValue(uchar(1))},
        {"0 subject location unchanged", "EXIF_SubjectLocation", QVariant::fromValue(QList<qint16>{996, 455}),
         QVariant::fromValue(QList<qint16>{996, 455})},
        {"1 date", "EXIF_DateTime", QStringLiteral("2003:04:13 16:45:12"), dt(2003, 4, 13, 16, 45, 12)},
        {"1 roll-over", "EXIF_DateTimeOriginal", QStringLiteral("2003:13:00 24:00:60"), dt(2004, 1, 1, 0, 1, 0)},
        {"1 all zero is unknown", "EXIF_DateTime", QStringLiteral("0000:00:00 00:00:00"), Null()},
        {"1 blank is unknown", "EXIF_DateTime", QStringLiteral("    :  :     :  :  "), Null()},
        {"1 date alone", "EXIF_DateTime", QStringLiteral("2003:04:13"), Null()},
        {"1 no number", "EXIF_DateTime", QStringLiteral("2003:04:xx 16:45:12"), Null()},
        {"1 year literally", "EXIF_DateTime", QStringLiteral("0099:01:02 03:04:05"), dt(99, 1, 2, 3, 4, 5)},
        {"2 rational", "EXIF_ExposureBiasValue", R({-1, 3}), F(-0.33)},
        {"2 two rationals", "EXIF_FocalLength", R({200, 1, 100, 4}), QVariantList{F(200), F(25)}},
        {"2 zero denominator gives numerator", "EXIF_SubjectDistance", R({5, 0}), F(5)},
        {"2 too short", "EXIF_FocalLength", R({200}), Null()},
        {"2 significant digits", "EXIF_FocalPlaneXResolution", R({6000, 1}), F(6000)},
        {"3 rational", "EXIF_GPSAltitude", R({14500, 100}), F(145)},
        {"4 reduced", "EXIF_ExposureTime", R({10, 2500}), QStringLiteral("1/250")},
        {"4 zero", "EXIF_ExposureTime", R({0, 1}), QStringLiteral("0/1")},
        {"5 first of list", "EXIF_ISOSpeedRating", QVariant::fromValue(QList<qint16>{400, 200}),
         QVariant::fromValue(qint32(400))},
        {"5 single", "EXIF_ISOSpeedRating", QVariant::fromValue(qint16(100)), QVariant::fromValue(qint16(100))},
        {"6 shutter (two digits by the decimal power)", "EXIF_ShutterSpeedValue", R({8, 1}), F(0.004)},
        {"6 zero denominator is Null", "EXIF_ShutterSpeedValue", R({8, 0}), Null()},
        {"6 overflow is Null", "EXIF_BrightnessValue", R({-2000000000, 1}), Null()},
        {"7 version", "EXIF_ExifVersion", B({'0', '2', '2', '0'}), QStringLiteral("02.20")},
        {"8 metering", "EXIF_MeteringMode", QVariant::fromValue(qint16(5)), QStringLiteral("Pattern")},
        {"8 other", "EXIF_MeteringMode", QVariant::fromValue(qint16(9)), QStringLiteral("Other: 9")},
        {"9 none", "EXIF_Flash", QVariant::fromValue(qint16(24)), QStringLiteral("None")},
        {"9 fired", "EXIF_Flash", QVariant::fromValue(qint16(25)), QStringLiteral("Fired")},
        {"9 zero", "EXIF_Flash", QVariant::fromValue(qint16(0)), QStringLiteral("None")},
        {"10 light", "EXIF_LightSource", QVariant::fromValue(qint16(21)), QStringLiteral("D65")},
        {"11 program", "EXIF_ExposureProgram", QVariant::fromValue(qint16(3)), QStringLiteral("Aperture priority")},
        {"11 two is other", "EXIF_ExposureProgram", QVariant::fromValue(qint16(2)), QStringLiteral("Other: 2")},
        {"12 sensing", "EXIF_SensingMethod", QVariant::fromValue(qint16(2)),
         QStringLiteral("One-chip color area sensor")},
        {"13 ascii", "EXIF_UserComment", B({'A', 'S', 'C', 'I', 'I', 0, 0, 0, 'H', 'i', '!', 0, 'x'}),
         QStringLiteral("Hi!")},
        {"13 header of zeros", "EXIF_UserComment", B({0, 0, 0, 0, 0, 0, 0, 0, 'o', 'k'}), QStringLiteral("ok")},
        {"13 unicode little-endian", "EXIF_UserComment",
         B({'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 'H', 0, 0xE9, 0, 0, 0}), QStringLiteral("H\u00E9")},
        {"13 unicode big-endian", "EXIF_UserComment", B({'U', 'N', 'I', 'C', 'O', 'D', 'E', 0, 0, 'H', 0, 'i'}),
         QStringLiteral("Hi")},
        {"13 too short", "EXIF_UserComment", B({'A', 'S', 'C', 'I', 'I', 0, 0, 0}), QVariant()},
        {"14 camera", "EXIF_FileSource", B({3}), QStringLiteral("Digital Still Camera")},
        {"14 other", "EXIF_FileSource", B({1}), QStringLiteral("Other: 1")},
        {"15 scene", "EXIF_SceneType", B({1}), QStringLiteral("directly photographed image")},
        {"15 not a list", "EXIF_SceneType", QVariant::fromValue(qint16(1)), Null()},
        {"16 sub-seconds", "EXIF_SubSecTime", QStringLiteral("581"), F(0.581)},
        {"16 not digits", "EXIF_SubSecTime", QStringLiteral("abc"), Null()},
        {"17 four", "EXIF_ApertureValue", R({4, 1}), F(4)},
        {"17 five", "EXIF_ApertureValue", R({5, 1}), F(5.7)},
        {"17 negative stays positive", "EXIF_MaxApertureValue", R({-4, 1}), F(0.25)},
        {"17 zero", "EXIF_ApertureValue", R({0, 1}), F(1)},
        {"17 zero denominator is Null", "EXIF_ApertureValue", R({5, 0}), Null()},
        {"17 overflow is Null", "EXIF_ApertureValue", R({2000000000, 1}), Null()},
        {"18 minutes in hundredths", "EXIF_GPSLatitude", R({29, 1, 5885, 100, 0, 1}),
         QStringLiteral("029\u00B0 58' 51\"")},
        {"18 whole numbers", "EXIF_GPSLongitude", R({31, 1, 8, 1, 48, 1}), QStringLiteral("031\u00B0 08' 48\"")},
        {"18 seconds in hundredths", "EXIF_GPSDestLatitude", R({29, 1, 58, 1, 5123, 100}),
         QStringLiteral("029\u00B0 58' 51\"")},
        {"18 fractional degrees", "EXIF_GPSDestLongitude", R({2950, 100, 0, 1, 0, 1}),
         QStringLiteral("029\u00B0 30' 00\"")},
        {"18 no padding beyond width", "EXIF_GPSLatitude", R({123, 1, 0, 1, 0, 1}),
         QStringLiteral("123\u00B0 00' 00\"")},
        {"18 too short", "EXIF_GPSLatitude", R({29, 1}), Null()},
        {"19 time of day", "EXIF_GPSTimeStamp", R({14, 1, 45, 1, 245, 10}), dt(1899, 12, 30, 14, 45, 24)},
        {"20 version", "EXIF_GPSVersionId", B({2, 0, 0, 0}), QStringLiteral("2.0.0.0")},
    };
    testsupport::RecordingServices s;
    EXIFhandler h;
    h.SetApplicationContext(&s);
    // One handler serves all the cases, since each viaBytes call replaces its byte form.
    for (const FormatCase& c : cases)
        EXPECT_TRUE(sameValue(viaBytes(h, QString::fromLatin1(c.key), c.raw), c.expected)) << c.name;
    // Failures were logged, never shown.
    for (const auto& r : s.reports())
        EXPECT_FALSE(r.putMessage) << r.source.toStdString() << " " << r.section.toStdString();
}

// A zero denominator for format 2 is logged once and the numerator returned. For format 6 it
// raises one SetError and logs the location line plus a dump of the raw field.
TEST(ExifFormats, DivisionByZeroAndFailuresAreLogged)
{
    testsupport::RecordingServices s;
    EXIFhandler h;
    h.SetApplicationContext(&s);
    viaBytes(h, "EXIF_SubjectDistance", R({5, 0}));
    EXPECT_EQ(s.logLines, QStringList({"Grenlow/EXIFhandler/GetExifValue GetValue EXIF_SubjectDistance 2 3 Division "
                                       "by zero ignored, numerator returned."}));
    s.clear();
    viaBytes(h, "EXIF_ShutterSpeedValue", R({8, 0}));
    EXPECT_EQ(s.count("SetError"), 1);
    ASSERT_EQ(s.logLines.size(), 2);
    EXPECT_TRUE(s.logLines[0].startsWith("Grenlow/EXIFhandler/GetExifValue GetValue EXIF_ShutterSpeedValue 6 2 Line: "));
    EXPECT_EQ(s.logLines[1], "Field Value: Array(1), 8, 0");
}

// Lookups are exact and case-sensitive: a handler with no bytes, empty bytes, a lowercase key or
// an unknown key each gives Null.
TEST(ExifFormats, LookupsWithoutValuesAndUnknownKeys)
{
    testsupport::RecordingServices s;
    EXIFhandler h;
    h.SetApplicationContext(&s);
    EXPECT_TRUE(isNull(h.ExifValue("EXIF_Make"))); // nothing read or set
    h.ExifByteArray(QByteArray());
    EXPECT_TRUE(isNull(h.ExifValue("EXIF_Make")));
    viaBytes(h, "EXIF_Make", QStringLiteral("Kesto"));
    EXPECT_TRUE(isNull(h.ExifValue("exif_make")));
    EXPECT_TRUE(isNull(h.ExifValue("EXIF_Nothing")));
    EXPECT_TRUE(sameValue(h.ExifValue("EXIF_Make"), QStringLiteral("Kesto")));
    // An unknown type code gives no value; a record too short for its type Null.
    h.ExifByteArray(hex("0a000f09") + QByteArray(6, 'x'));
    EXPECT_FALSE(h.ExifValue("EXIF_Make").isValid());
    h.ExifByteArray(hex("05007003ff"));
    EXPECT_TRUE(isNull(h.ExifValue("EXIF_MeteringMode")));
}

// EXIF_fStop falls back to ApertureValue without logging. EXIF_ISOSpeedRating falls back to
// ExposureIndex and logs the substitution even when ExposureIndex is absent and the result is
// Null.
TEST(ExifFormats, FallbacksOfFNumberAndIsoSpeed)
{
    testsupport::RecordingServices s;
    EXIFhandler h;
    h.SetApplicationContext(&s);
    QByteArray form;
    eb::appendRecord(form, tagIdOf(h, "EXIF_ApertureValue"), R({5, 1}));
    h.ExifByteArray(form);
    EXPECT_TRUE(sameValue(h.ExifValue("EXIF_fStop"), F(5.7)));
    EXPECT_TRUE(s.logLines.isEmpty());
    EXPECT_TRUE(isNull(h.ExifValue("EXIF_FSTOP")));
    EXPECT_TRUE(isNull(h.ExifValue("EXIF_ISOSpeedRating")));
    EXPECT_EQ(s.logLines, QStringList({"EXIF_ExposureIndex substituited for EXIF_ISOSpeedRating"}));
    // form now holds both the aperture record and the exposure-index record.
    eb::appendRecord(form, tagIdOf(h, "EXIF_ExposureIndex"), QVariant::fromValue(qint16(320)));
    h.ExifByteArray(form);
    EXPECT_TRUE(sameValue(h.ExifValue("EXIF_ISOSpeedRating"), QVariant::fromValue(qint16(320))));
    // Only the date-and-time of the picture: the time stamp takes it.
    QByteArray dates;
    eb::appendRecord(dates, tagIdOf(h, "EXIF_DateTime"), QStringLiteral("2001:02:03 04:05:06"));
    h.ExifByteArray(dates);
    EXPECT_TRUE(sameValue(h.ExifTimestamp(), dt(2001, 2, 3, 4, 5, 6)));
    // Once the digitized date is present, ExifTimestamp prefers it and returns it as text, as
    // format code 0 keeps it.
    eb::appendRecord(dates, tagIdOf(h, "EXIF_DateTimeDigitized"), QStringLiteral("2001:02:03 04:05:07"));
    h.ExifByteArray(dates);
    EXPECT_TRUE(sameValue(h.ExifTimestamp(), QStringLiteral("2001:02:03 04:05:07")));
}

// Record sizes: an 8-character text makes 12 bytes, so a short record has four header bytes. 251
// characters fill 255 bytes, the largest short record; 252 switch to the long form, 258 bytes with
// a six-byte header, as does the 300-byte array (306).
TEST(ExifByteForm, TheDocumentedRecords)
{
    QByteArray a;
    eb::appendRecord(a, 19, QStringLiteral("Editor 2"));
    EXPECT_EQ(a, hex("0c001300456469746f722032"));
    QByteArray b;
    eb::appendRecord(b, 112, QVariant::fromValue(qint16(2)));
    EXPECT_EQ(b, hex("060070030200"));
    QByteArray c;
    eb::appendRecord(c, 116, R({1, 250}));
    EXPECT_EQ(c, hex("0c00740601000000fa000000"));
    QByteArray d;
    eb::appendRecord(d, 119, QByteArray(300, '\x07'));
    ASSERT_EQ(d.size(), 306);
    EXPECT_EQ(d.left(6), hex("000130007702"));
    QByteArray e;
    eb::appendRecord(e, 10, QString(251, QLatin1Char('a')));
    EXPECT_EQ(e.size(), 255);
    EXPECT_EQ(e.left(4), hex("ff000a00"));
    QByteArray f;
    eb::appendRecord(f, 10, QString(252, QLatin1Char('a')));
    EXPECT_EQ(f.size(), 258);
    EXPECT_EQ(f.left(6), hex("000100000a00"));
    // A record after a long one is found where it begins.
    eb::appendRecord(f, 11, QStringLiteral("c"));
    QVariant out;
    ASSERT_EQ(eb::findRecord(f, 11, out), eb::Found::Yes);
    EXPECT_EQ(out.toString(), "c");
    ASSERT_EQ(eb::findRecord(f, 10, out), eb::Found::Yes);
    EXPECT_EQ(out.toString().size(), 252);
}

// Texts are stored one Windows-1252 byte per character, so three characters plus the four-byte
// header make seven bytes, and a character outside that code page reads back as '?'. A 100000-byte
// value is cut so the stored record is MaxRecordLength + 2 bytes, and a list keeps
// (MaxRecordLength - 4) / 4 whole qint32 entries. A double has no format, so appendRecord returns
// false.
TEST(ExifByteForm, TextsInWindows1252AndLongValuesCut)
{
    QByteArray a;
    eb::appendRecord(a, 10, QStringLiteral("\u00E9\u20AC\u4E2D"));
    EXPECT_EQ(a, hex("07000a00e9803f"));
    QVariant out;
    eb::findRecord(a, 10, out);
    EXPECT_EQ(out.toString(), QStringLiteral("\u00E9\u20AC?"));
    QByteArray big;
    eb::appendRecord(big, 119, QByteArray(100000, 'x'));
    EXPECT_EQ(big.size(), eb::MaxRecordLength + 2);
    QByteArray list;
    eb::appendRecord(list, 116, QVariant::fromValue(QList<qint32>(20000, 7)));
    ASSERT_EQ(eb::findRecord(list, 116, out), eb::Found::Yes);
    EXPECT_EQ(out.value<QList<qint32>>().size(), (eb::MaxRecordLength - 4) / 4);
    EXPECT_FALSE(eb::appendRecord(list, 1, QVariant(3.5)));
}

// findRecord walks the records in turn and returns No at the first one whose length is below its
// header, runs past the end, or is zero or sign-set in the long form, rather than reading beyond
// the data. A record with a high id or no data is skipped, and the walk goes on to the match.
TEST(ExifByteForm, WalkStopsAtBadRecords)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        eb::Found expected;
    };
    const QList<Case> cases = {
        {"empty", QByteArray(), eb::Found::No},
        {"two bytes", hex("0500"), eb::Found::No},
        {"length below header", hex("03000a00"), eb::Found::No},
        {"length past the end", hex("09000a0061"), eb::Found::No},
        {"long form past the end", hex("00ffff000a0061"), eb::Found::No},
        {"long form with zero length", hex("000000000a00"), eb::Found::No},
        {"long length with sign bit set", hex("00ff00000a00") + QByteArray(10, 'a'), eb::Found::No},
        {"id with sign bit set", hex("05ffff0061") + hex("05000a0062"), eb::Found::Yes},
        {"zero-length record then a match", hex("04000b00") + hex("05000a0062"), eb::Found::Yes},
    };
    for (const Case& c : cases) {
        QVariant out;
        EXPECT_EQ(eb::findRecord(c.bytes, 10, out), c.expected) << c.name;
    }
    // Id 0xFFFF is a valid (unsigned) id.
    QVariant out;
    EXPECT_EQ(eb::findRecord(hex("05ffff0061"), 0xFFFF, out), eb::Found::Yes);
}

// GetFieldDefinitions empties the dictionary first, so the stale key is gone, then gives each
// field a column type, with none for byte-valued fields. GetFieldSamples gives a sample for each
// of the 70 fields, with dates in a short display form.
TEST(ExifTable, DefinitionsAndSamples)
{
    testsupport::RecordingServices s;
    EXIFhandler h;
    h.SetApplicationContext(&s);
    scripting::Dictionary defs;
    defs.Add("stale", 1);
    h.GetFieldDefinitions(defs);
    EXPECT_FALSE(defs.Exists("stale"));
    const QList<std::pair<const char*, const char*>> expected = {
        {"EXIF_Artist", "Text(255) NULL"},        {"EXIF_GPSLatitudeRef", "Text(2) NULL"},
        {"EXIF_DateTimeDigitized", "Text(20) NULL"}, {"EXIF_ColorSpace", "Integer NULL"},
        {"EXIF_DateTime", "DateTime NULL"},       {"EXIF_GPSTimeStamp", "DateTime NULL"},
        {"EXIF_fStop", "Single NULL"},            {"EXIF_SubSecTime", "Single NULL"},
        {"EXIF_ExposureTime", "Text(64) NULL"},   {"EXIF_GPSLatitude", "Text(64) NULL"},
        {"EXIF_UserComment", "Text(255) NULL"},   {"EXIF_ISOSpeedRating", "Long NULL"},
        {"EXIF_ExposureIndex", "Long NULL"},      {"EXIF_SubjectLocation", "Text(64) NULL"},
    };
    for (const auto& [key, def] : expected)
        EXPECT_EQ(defs.Item(key).toString(), def) << key;
    EXPECT_FALSE(defs.Exists("EXIF_GPSAltitudeRef"));      // bytes: no column
    EXPECT_EQ(defs.Item("EXIF_FocalPlaneXResolution").toString(), "Single NULL");
    scripting::Dictionary samples;
    h.GetFieldSamples(samples);
    EXPECT_EQ(samples.Count(), 70);
    EXPECT_EQ(samples.Item("EXIF_DateTime").toString(), "13 Apr 90 04:45 pm");
    EXPECT_EQ(samples.Item("EXIF_DateTimeDigitized").toString(), "13 Apr 90 04:46 pm");
    EXPECT_EQ(samples.Item("EXIF_ApertureValue"), QVariant::fromValue(qint16(11)));
    EXPECT_EQ(samples.Item("EXIF_BrightnessValue"), QVariant(27.63));
    EXPECT_EQ(samples.Item("EXIF_SubjectLocation").toString(), "(996, 455)");
}
