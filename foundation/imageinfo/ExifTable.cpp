// EXIFhandler: the tag table and SetApplicationContext.
#include "foundation/Grenlow.h"
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/MetadataSupport.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/LibraryState.h"

#include <QDateTime>

namespace grenlow {

namespace {

// Runs during static initialization and registers a factory under "Grenlow.EXIFhandler", so the
// class table can create handlers by that name; the bool only exists to make the lambda run once.
const bool registered = [] {
    classTable().add(QStringLiteral("Grenlow.EXIFhandler"), [] { return std::make_shared<EXIFhandler>(); });
    return true;
}();

QVariant S(const char* text) { return QString::fromUtf8(text); }
QVariant I(qint16 n) { return QVariant::fromValue(n); }
QVariant D(double x) { return x; }
QVariant DT(int y, int mo, int d, int h, int mi, int s) { return QDateTime(QDate(y, mo, d), QTime(h, mi, s)); }
// Passed as ValueCount for rows with no fixed count; ExifTagAdd stores it as 0.
const QVariant NoCount = metadata::Null();

} // namespace

EXIFhandler::EXIFhandler() = default;
EXIFhandler::~EXIFhandler() = default;

// Appends one row to table_, with the field name "EXIF_" + TagName and the count turned into an
// integer. The first call after SetApplicationContext sets tableLast_ to -1 clears the old table,
// so rows added after that reset rebuild the table rather than extend it. rowIndex_ is not touched
// here; SetApplicationContext rebuilds it once, after the last row.
void EXIFhandler::ExifTagAdd(const QString& TagName, qint32 TagId, qint32 CommentIndex, qint32 Display,
                             qint32 ValueType, const QVariant& ValueCount, qint32 FormatCode,
                             qint32 SignificantDigits, const QVariant& Sample)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/ExifTagAdd"));
    try {
        t.at(10);
        // The reset comes before the format-code check, so even a skipped first row clears the old
        // table. tableLast_ stays -1 until a row is actually appended, so the next call clears
        // again, which does nothing to an already empty table.
        if (tableLast_ == -1) {
            table_.clear();
            rowIndex_.clear();
            table_.reserve(51);
        }
        t.at(20);
        // Rows with format code 21 never enter the table. In the list built by
        // SetApplicationContext this drops MakerNote, OptoElectricCoefficient,
        // SpatialFrequencyResponse and CFAPattern, so 70 of the 74 rows are kept.
        if (FormatCode == 21)
            return; // a tag that is not kept
        t.at(30);
        ExifTagEntry e;
        e.FieldName = QStringLiteral("EXIF_") + TagName;
        e.TagId = TagId;
        e.CommentIndex = CommentIndex;
        e.Display = Display;
        e.ValueType = ValueType;
        // A Null count becomes 0; any other value goes through toInt, so a count that is not
        // numeric also ends up as 0.
        e.ValueCount = metadata::isNull(ValueCount) ? 0 : ValueCount.toInt();
        e.FormatCode = FormatCode;
        e.SignificantDigits = SignificantDigits;
        e.Sample = Sample;
        table_.append(e);
        // Starting from -1, this always holds the index of the last appended row.
        ++tableLast_;
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

// Stores the services outside the try, so they stay set even if the rebuild fails and the catch
// can report through them. It then resets the state flags, rebuilds the whole tag table in a fixed
// order and builds the name index. Each row's CommentIndex is the comment slot that GetExifObject
// reads for that field.
void EXIFhandler::SetApplicationContext(IAppServices* services)
{
    services_ = services;
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/SetApplicationContext"));
    try {
        // The shared library title follows the host's application name only when services are
        // given; a null pointer leaves the title as it was.
        if (services_)
            utilities::library().applicationTitle = services_->ApplicationName();
        // Clearing both flags means values and a byte form from an earlier file or an earlier
        // ExifByteArray call are no longer marked current. Setting tableLast_ to -1 makes the
        // first ExifTagAdd below clear the old table.
        useFileValues_ = false;
        byteFormValid_ = false;
        tableLast_ = -1;
        const char* copyright = "Copyright (c) 1990 Oren Quillby. All rights reserved.";
        const char* description = "Harsu or Tavrin's Great Pyramid is 756 feet(241 meters) square in plan and 481 "
                                  "feet (153 meters) high. The base of the pyramid covers about 14 acres.";
        // Each row gives the tag name, tag id, comment slot index, display flag, value type, value
        // count, format code, significant digits and sample value. Tag ids fall in three groups,
        // 10–19, 100–136 and 200–226, and every GPS row is in the last group.
        ExifTagAdd(QStringLiteral("Artist"), 10, 0, 0, 3, NoCount, 0, 0, S("Oren Quillby"));
        ExifTagAdd(QStringLiteral("Copyright"), 11, 1, 0, 3, NoCount, 0, 0, S(copyright));
        ExifTagAdd(QStringLiteral("DateTime"), 12, 2, 0, 3, NoCount, 1, 0, DT(1990, 4, 13, 16, 45, 12));
        ExifTagAdd(QStringLiteral("Description"), 13, 3, 0, 3, NoCount, 0, 0, S(description));
        ExifTagAdd(QStringLiteral("HostComputer"), 14, 4, 0, 3, NoCount, 0, 0, S("Zarroid"));
        ExifTagAdd(QStringLiteral("Make"), 15, 5, 1, 3, NoCount, 0, 0, S("Kesto Corp."));
        ExifTagAdd(QStringLiteral("Model"), 16, 6, 1, 3, NoCount, 0, 0, S("Z111a"));
        ExifTagAdd(QStringLiteral("DocumentName"), 17, 7, 0, 3, NoCount, 0, 0, S("GizaPyramid#1"));
        ExifTagAdd(QStringLiteral("PageName"), 18, 8, 0, 3, NoCount, 0, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("Software"), 19, 9, 0, 3, NoCount, 0, 0, S("Pixmarten"));
        ExifTagAdd(QStringLiteral("ExifVersion"), 100, 21, 0, 0, 4, 7, 0, S("2.2"));
        ExifTagAdd(QStringLiteral("SubSecTime"), 101, 38, 0, 3, NoCount, 16, 0, S("0.581"));
        ExifTagAdd(QStringLiteral("DateTimeOriginal"), 102, 22, 1, 3, 20, 1, 0, DT(1990, 4, 13, 16, 45, 12));
        ExifTagAdd(QStringLiteral("SubSecTimeOriginal"), 103, 39, 0, 3, NoCount, 16, 0, S("0.241"));
        ExifTagAdd(QStringLiteral("DateTimeDigitized"), 104, 23, 0, 3, 20, 0, 0, DT(1990, 4, 13, 16, 46, 21));
        ExifTagAdd(QStringLiteral("SubSecTimeDigitized"), 105, 40, 0, 3, NoCount, 16, 0, S("0.875"));
        ExifTagAdd(QStringLiteral("ShutterSpeedValue"), 106, 24, 0, 6, 1, 6, 2, S("0.004"));
        ExifTagAdd(QStringLiteral("ApertureValue"), 107, 25, 0, 5, 1, 17, 2, I(11));
        ExifTagAdd(QStringLiteral("BrightnessValue"), 108, 26, 0, 6, 1, 6, 2, D(27.63));
        ExifTagAdd(QStringLiteral("ExposureBiasValue"), 109, 27, 1, 6, 1, 2, 2, I(-1));
        ExifTagAdd(QStringLiteral("MaxApertureValue"), 110, 28, 0, 5, 1, 17, 2, D(2.8));
        ExifTagAdd(QStringLiteral("SubjectDistance"), 111, 29, 1, 6, 1, 2, 3, I(500));
        ExifTagAdd(QStringLiteral("MeteringMode"), 112, 30, 1, 1, 1, 8, 0, S("Average"));
        ExifTagAdd(QStringLiteral("LightSource"), 113, 31, 1, 1, 1, 10, 0, S("Daylight"));
        ExifTagAdd(QStringLiteral("Flash"), 114, 32, 1, 1, 1, 9, 0, S("Fired"));
        ExifTagAdd(QStringLiteral("FocalLength"), 115, 33, 0, 5, 1, 2, 3, I(200));
        ExifTagAdd(QStringLiteral("ExposureTime"), 116, 34, 1, 5, 1, 4, 0, S("1/250"));
        ExifTagAdd(QStringLiteral("fStop"), 117, 35, 1, 5, 1, 2, 0, S("11"));
        ExifTagAdd(QStringLiteral("MakerNote"), 118, 36, 0, 0, NoCount, 21, 0, S("Undefined"));
        ExifTagAdd(QStringLiteral("UserComment"), 119, 37, 1, 0, NoCount, 13, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("FlashPixVersion"), 120, 158, 0, 0, 4, 7, 0, S("1.00"));
        ExifTagAdd(QStringLiteral("ColorSpace"), 121, 159, 0, 1, 1, 0, 0, S("PC Monitor"));
        ExifTagAdd(QStringLiteral("ExposureProgram"), 122, 160, 1, 1, 1, 11, 0, S("Aperture priority"));
        ExifTagAdd(QStringLiteral("SpectralSensitivity"), 123, 161, 0, 3, NoCount, 0, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("ISOSpeedRating"), 124, 162, 1, 1, NoCount, 5, 0, I(400));
        ExifTagAdd(QStringLiteral("OptoElectricCoefficient"), 125, 163, 0, 0, NoCount, 21, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("RelatedSoundFile"), 126, 164, 0, 3, NoCount, 0, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("FlashEnergy"), 127, 165, 0, 5, 1, 3, 0, S("1.5"));
        ExifTagAdd(QStringLiteral("SpatialFrequencyResponse"), 128, 166, 0, 0, NoCount, 21, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("FocalPlaneXResolution"), 129, 167, 0, 0, NoCount, 2, 4, I(6000));
        ExifTagAdd(QStringLiteral("FocalPlaneYResolution"), 130, 168, 0, 0, NoCount, 2, 4, I(6000));
        ExifTagAdd(QStringLiteral("SubjectLocation"), 131, 169, 0, 1, 2, 0, 0, S("(996, 455)"));
        ExifTagAdd(QStringLiteral("ExposureIndex"), 132, 170, 0, 1, 1, 5, 0, I(400));
        ExifTagAdd(QStringLiteral("SensingMethod"), 133, 171, 0, 1, 1, 12, 0, S("one-chip color area sensor"));
        ExifTagAdd(QStringLiteral("FileSource"), 134, 172, 0, 1, 1, 14, 0, S("Digital Still Camera"));
        ExifTagAdd(QStringLiteral("SceneType"), 135, 173, 0, 0, 1, 15, 0, S("Directly photographed"));
        ExifTagAdd(QStringLiteral("CFAPattern"), 136, 174, 0, 0, NoCount, 21, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("GPSVersionId"), 200, 41, 0, 4, 4, 20, 0, S("2.0.0.0"));
        ExifTagAdd(QStringLiteral("GPSLatitudeRef"), 201, 42, 0, 3, 2, 0, 0, S("N"));
        ExifTagAdd(QStringLiteral("GPSLatitude"), 202, 43, 0, 5, 3, 18, 0, S("029\u00B0 58' 51\""));
        ExifTagAdd(QStringLiteral("GPSLongitudeRef"), 203, 44, 0, 3, 2, 0, 0, S("E"));
        ExifTagAdd(QStringLiteral("GPSLongitude"), 204, 45, 0, 5, 3, 18, 0, S("031\u00B0 08' 48\""));
        ExifTagAdd(QStringLiteral("GPSAltitudeRef"), 205, 46, 0, 4, 1, 0, 0, I(0));
        ExifTagAdd(QStringLiteral("GPSAltitude"), 206, 47, 0, 5, 1, 3, 0, I(14500));
        ExifTagAdd(QStringLiteral("GPSTimeStamp"), 207, 48, 0, 5, 3, 19, 0, DT(1990, 4, 13, 16, 45, 12));
        ExifTagAdd(QStringLiteral("GPSSatellites"), 208, 49, 0, 3, NoCount, 0, 0, I(4));
        ExifTagAdd(QStringLiteral("GPSStatus"), 209, 50, 0, 3, 2, 0, 0, S("A"));
        ExifTagAdd(QStringLiteral("GPSMeasureMode"), 210, 51, 0, 3, 2, 0, 0, I(3));
        ExifTagAdd(QStringLiteral("GPSDop"), 211, 52, 0, 5, 1, 3, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("GPSSpeedRef"), 212, 53, 0, 3, 2, 0, 0, S("K"));
        ExifTagAdd(QStringLiteral("GPSSpeed"), 213, 54, 0, 5, 1, 3, 0, S("0.01"));
        ExifTagAdd(QStringLiteral("GPSTrackRef"), 214, 55, 0, 3, 2, 0, 0, S("M"));
        ExifTagAdd(QStringLiteral("GPSTrack"), 215, 56, 0, 5, 1, 3, 0, S("0.01"));
        ExifTagAdd(QStringLiteral("GPSImgDirectionRef"), 216, 57, 0, 3, 2, 0, 0, S("M"));
        ExifTagAdd(QStringLiteral("GPSImgDirection"), 217, 58, 0, 5, 1, 3, 0, S("0"));
        ExifTagAdd(QStringLiteral("GPSMapDatum"), 218, 59, 0, 3, NoCount, 0, 0, S("n.a."));
        ExifTagAdd(QStringLiteral("GPSDestLatitudeRef"), 219, 60, 0, 3, 2, 0, 0, S("N"));
        ExifTagAdd(QStringLiteral("GPSDestLatitude"), 220, 61, 0, 5, 3, 18, 0, S("029\u00B0 58' 51\""));
        ExifTagAdd(QStringLiteral("GPSDestLongitudeRE"), 221, 62, 0, 3, 2, 0, 0, S("N"));
        ExifTagAdd(QStringLiteral("GPSDestLongitude"), 222, 63, 0, 5, 3, 18, 0, S("031\u00B0 08' 48\""));
        ExifTagAdd(QStringLiteral("GPSDestBearingRef"), 223, 64, 0, 3, 2, 0, 0, S("M"));
        ExifTagAdd(QStringLiteral("GPSDestBearing"), 224, 65, 0, 5, 1, 3, 0, D(0.12));
        ExifTagAdd(QStringLiteral("GPSDestDistanceRef"), 225, 66, 0, 3, 2, 0, 0, S("K"));
        ExifTagAdd(QStringLiteral("GPSDestDistance"), 226, 67, 0, 5, 1, 3, 0, D(0.56));
        // Drops the spare capacity left by the reserve once every row is in.
        table_.squeeze();
        rowIndex_.clear();
        // Built from the last row to the first, so if two rows shared a field name the index would
        // point at the earlier one, because QHash::insert replaces an existing entry.
        for (qsizetype i = table_.size() - 1; i >= 0; --i)
            rowIndex_.insert(table_[i].FieldName, i);
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

// Looks up a row by its field name, such as "EXIF_Make". Returns nullptr when the name is unknown
// or when the stored index no longer fits table_, which covers an index left over from a longer
// table. The pointer is only good until table_ changes.
const ExifTagEntry* EXIFhandler::row(const QString& key) const
{
    const auto it = rowIndex_.constFind(key);
    return it == rowIndex_.constEnd() || it.value() >= table_.size() ? nullptr : &table_[it.value()];
}

} // namespace grenlow
