/*
 * Builds small JPEG or TIFF pictures that carry a fixed set of EXIF, GPS and IPTC values.
 * writeSamplePicture passes fillSampleMetadata to writeMetadataPicture. That function saves a
 * single-colour picture with Qt, reopens it with Exiv2, replaces its metadata with whatever the
 * fill function supplies and writes it back, so callers can pass other value sets as well. exifSet
 * and iptcAdd turn text into typed Exiv2 values. Exiv2's deprecation warnings are silenced from
 * the include onward and restored at the end of the header.
 */
#pragma once
// Sample pictures with EXIF, GPS and IPTC values, written with Exiv2: the host's
// --exif demo, the metadata tests and the metadata benchmark use them. Header-only, so
// that each of those programs links Exiv2 itself and the imaging layer keeps its own
// use of it private.

#include <QByteArray>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QString>

#include <functional>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace lumorihost {

// Adds a value given in Exiv2's text form ("29/1 5885/100 0/1", "0 2 2 0") of a type.
inline void exifSet(Exiv2::ExifData& exif, const char* key, Exiv2::TypeId type, const std::string& text)
{
    // The type decides how read parses the text. Several components separated by spaces become one
    // value with several components, such as three rationals for one GPS coordinate.
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(type);
    v->read(text);
    exif.add(Exiv2::ExifKey(key), v.get());
}

// Adds one IPTC dataset, typed as Exiv2's dataset table gives the type for that key's tag and
// record. Keywords, a repeatable dataset, is added once per word further down.
inline void iptcAdd(Exiv2::IptcData& iptc, const char* key, const std::string& text)
{
    const Exiv2::IptcKey k(key);
    Exiv2::Value::AutoPtr v = Exiv2::Value::create(Exiv2::IptcDataSets::dataSetType(k.tag(), k.record()));
    // When the text does not parse as the dataset's own type, it is stored as a plain string
    // instead, so the dataset still gets a value.
    if (v->read(text) != 0) {
        v = Exiv2::Value::create(Exiv2::string);
        v->read(text);
    }
    iptc.add(k, v.get());
}

// The full sample set; seed varies a few values between files.
inline void fillSampleMetadata(Exiv2::ExifData& exif, Exiv2::IptcData& iptc, int seed = 0)
{
    using namespace Exiv2;
    // The seed appears only as text inside a few values. Seed 3, for example, ends the image
    // description and the IPTC caption with "picture 3".
    const std::string n = std::to_string(seed);
    // Assigning a string by key creates the entry with the tag's default type. Tags whose type has
    // to be given explicitly go through exifSet instead.
    exif["Exif.Image.Artist"] = "Oren Quillby";
    exif["Exif.Image.Copyright"] = "Copyright (c) 2003 Oren Quillby";
    exif["Exif.Image.DateTime"] = "2003:04:13 16:45:12";
    exif["Exif.Image.ImageDescription"] = "The great pyramid, picture " + n;
    exif["Exif.Image.HostComputer"] = "Zarroid";
    exif["Exif.Image.Make"] = "Kesto Corp.";
    exif["Exif.Image.Model"] = "Z111a";
    exif["Exif.Image.DocumentName"] = "GizaPyramid#" + n;
    exif["Exif.Image.PageName"] = "Page 1";
    exif["Exif.Image.Software"] = "Pixmarten 2";
    // Tags of undefined type take their bytes as decimal numbers separated by spaces.
    exifSet(exif, "Exif.Photo.ExifVersion", undefined, "48 50 50 48");
    exif["Exif.Photo.DateTimeOriginal"] = "2003:04:13 16:45:12";
    exif["Exif.Photo.DateTimeDigitized"] = "2003:04:13 16:46:21";
    // Rationals are written as numerator/denominator, and a negative numerator such as -253/100
    // needs the signed type.
    exifSet(exif, "Exif.Photo.ShutterSpeedValue", signedRational, "8/1");
    exifSet(exif, "Exif.Photo.ApertureValue", unsignedRational, "5/1");
    exifSet(exif, "Exif.Photo.BrightnessValue", signedRational, "-253/100");
    exifSet(exif, "Exif.Photo.ExposureBiasValue", signedRational, "-1/3");
    exifSet(exif, "Exif.Photo.MaxApertureValue", unsignedRational, "3/1");
    exifSet(exif, "Exif.Photo.SubjectDistance", unsignedRational, "50000/100");
    exifSet(exif, "Exif.Photo.MeteringMode", unsignedShort, "5");
    exifSet(exif, "Exif.Photo.LightSource", unsignedShort, "1");
    exifSet(exif, "Exif.Photo.Flash", unsignedShort, "25");
    exifSet(exif, "Exif.Photo.FocalLength", unsignedRational, "200/1");
    exifSet(exif, "Exif.Photo.ExposureTime", unsignedRational, "10/2500");
    exifSet(exif, "Exif.Photo.FNumber", unsignedRational, "11/1");
    exif["Exif.Photo.UserComment"] = "charset=Ascii Seen from the south side";
    exif["Exif.Photo.SubSecTime"] = "581";
    exif["Exif.Photo.SubSecTimeOriginal"] = "241";
    exif["Exif.Photo.SubSecTimeDigitized"] = "875";
    exifSet(exif, "Exif.Photo.FlashpixVersion", undefined, "48 49 48 48");
    exifSet(exif, "Exif.Photo.ColorSpace", unsignedShort, "1");
    exifSet(exif, "Exif.Photo.ExposureProgram", unsignedShort, "3");
    exif["Exif.Photo.SpectralSensitivity"] = "n.a.";
    exifSet(exif, "Exif.Photo.ISOSpeedRatings", unsignedShort, "400");
    exif["Exif.Photo.RelatedSoundFile"] = "PYRA0001.WAV";
    exifSet(exif, "Exif.Photo.FlashEnergy", unsignedRational, "3/2");
    exifSet(exif, "Exif.Photo.FocalPlaneXResolution", unsignedRational, "6000/1");
    exifSet(exif, "Exif.Photo.FocalPlaneYResolution", unsignedRational, "6000/1");
    // Two unsigned shorts separated by a space make one value with two components.
    exifSet(exif, "Exif.Photo.SubjectLocation", unsignedShort, "996 455");
    exifSet(exif, "Exif.Photo.ExposureIndex", unsignedRational, "400/1");
    exifSet(exif, "Exif.Photo.SensingMethod", unsignedShort, "2");
    exifSet(exif, "Exif.Photo.FileSource", undefined, "3");
    exifSet(exif, "Exif.Photo.SceneType", undefined, "1");
    // Four unsigned bytes make one value with four components, in the same space-separated form.
    exifSet(exif, "Exif.GPSInfo.GPSVersionID", unsignedByte, "2 0 0 0");
    exif["Exif.GPSInfo.GPSLatitudeRef"] = "N";
    // A GPS coordinate is three rationals: degrees, minutes and seconds. A fraction of a minute
    // goes into the middle rational's denominator, as 5885/100 does.
    exifSet(exif, "Exif.GPSInfo.GPSLatitude", unsignedRational, "29/1 5885/100 0/1");
    exif["Exif.GPSInfo.GPSLongitudeRef"] = "E";
    exifSet(exif, "Exif.GPSInfo.GPSLongitude", unsignedRational, "31/1 8/1 48/1");
    exifSet(exif, "Exif.GPSInfo.GPSAltitudeRef", unsignedByte, "0");
    exifSet(exif, "Exif.GPSInfo.GPSAltitude", unsignedRational, "14500/100");
    // The GPS time is also three rationals: hours, minutes and seconds.
    exifSet(exif, "Exif.GPSInfo.GPSTimeStamp", unsignedRational, "14/1 45/1 12/1");
    exif["Exif.GPSInfo.GPSSatellites"] = "4";
    exif["Exif.GPSInfo.GPSStatus"] = "A";
    exif["Exif.GPSInfo.GPSMeasureMode"] = "3";
    exifSet(exif, "Exif.GPSInfo.GPSDOP", unsignedRational, "12/10");
    exif["Exif.GPSInfo.GPSSpeedRef"] = "K";
    exifSet(exif, "Exif.GPSInfo.GPSSpeed", unsignedRational, "1/100");
    exif["Exif.GPSInfo.GPSTrackRef"] = "M";
    exifSet(exif, "Exif.GPSInfo.GPSTrack", unsignedRational, "1/100");
    exif["Exif.GPSInfo.GPSImgDirectionRef"] = "M";
    exifSet(exif, "Exif.GPSInfo.GPSImgDirection", unsignedRational, "0/1");
    exif["Exif.GPSInfo.GPSMapDatum"] = "WGS-84";
    exif["Exif.GPSInfo.GPSDestLatitudeRef"] = "N";
    exifSet(exif, "Exif.GPSInfo.GPSDestLatitude", unsignedRational, "29/1 58/1 51/1");
    exif["Exif.GPSInfo.GPSDestLongitudeRef"] = "E";
    exifSet(exif, "Exif.GPSInfo.GPSDestLongitude", unsignedRational, "31/1 8/1 48/1");
    exif["Exif.GPSInfo.GPSDestBearingRef"] = "M";
    exifSet(exif, "Exif.GPSInfo.GPSDestBearing", unsignedRational, "12/100");
    exif["Exif.GPSInfo.GPSDestDistanceRef"] = "K";
    exifSet(exif, "Exif.GPSInfo.GPSDestDistance", unsignedRational, "56/100");

    // Numeric datasets parse their digits as numbers, and text datasets keep the text as given.
    // Either way, a failed parse falls back to a string in iptcAdd.
    iptcAdd(iptc, "Iptc.Application2.RecordVersion", "4");
    iptcAdd(iptc, "Iptc.Application2.ObjectName", "Pyramid " + n);
    iptcAdd(iptc, "Iptc.Application2.EditStatus", "Approved");
    iptcAdd(iptc, "Iptc.Application2.Urgency", "2");
    iptcAdd(iptc, "Iptc.Application2.Subject", "Egyptian Monuments");
    iptcAdd(iptc, "Iptc.Application2.Category", "Arc");
    iptcAdd(iptc, "Iptc.Application2.SuppCategory", "Monuments");
    // Each keyword becomes its own Keywords entry, so five entries share one key.
    for (const char* k : {"Pyramid", "Egypt", "Stone", "Seven Wonders", "Tavrin"})
        iptcAdd(iptc, "Iptc.Application2.Keywords", k);
    iptcAdd(iptc, "Iptc.Application2.LocationName", "Pyramids at Giza");
    iptcAdd(iptc, "Iptc.Application2.ReleaseDate", "1999-12-05");
    iptcAdd(iptc, "Iptc.Application2.ReleaseTime", "00:23:11+00:00");
    iptcAdd(iptc, "Iptc.Application2.SpecialInstructions", "Advise soonest if suitable.");
    iptcAdd(iptc, "Iptc.Application2.DateCreated", "1999-12-03");
    iptcAdd(iptc, "Iptc.Application2.TimeCreated", "08:20:37+02:00");
    iptcAdd(iptc, "Iptc.Application2.Program", "Camera");
    iptcAdd(iptc, "Iptc.Application2.Byline", "Oren Quillby");
    iptcAdd(iptc, "Iptc.Application2.City", "Cairo");
    iptcAdd(iptc, "Iptc.Application2.SubLocation", "El Giza");
    iptcAdd(iptc, "Iptc.Application2.CountryCode", "EGY");
    iptcAdd(iptc, "Iptc.Application2.CountryName", "Egypt");
    iptcAdd(iptc, "Iptc.Application2.Headline", "Nature Caps Pyramid");
    iptcAdd(iptc, "Iptc.Application2.Credit", "Oren Quillby");
    iptcAdd(iptc, "Iptc.Application2.Source", "Quillby Photos");
    iptcAdd(iptc, "Iptc.Application2.Copyright", "Copyright (c) 1999 Quillby Photos");
    iptcAdd(iptc, "Iptc.Application2.Caption", "The great pyramid seen from the south, picture " + n);
    iptcAdd(iptc, "Iptc.Application2.Writer", "Oren Quillby");
    iptcAdd(iptc, "Iptc.Application2.Language", "en");
}

// Writes a small picture (JPEG, or TIFF when format is "TIFF") to path and then the
// metadata that fill puts in place. False when either step fails.
inline bool writeMetadataPicture(const QString& path, const char* format,
                                 const std::function<void(Exiv2::ExifData&, Exiv2::IptcData&)>& fill, int size = 32,
                                 int seed = 0)
{
    // The hue moves 37 degrees per seed and wraps at 360, so seeds 0, 1 and 10 give hues 0, 37 and
    // 10.
    QImage img(size, size, QImage::Format_RGB32);
    img.fill(QColor::fromHsv((seed * 37) % 360, 160, 200));
    // The picture is saved first because Exiv2 opens an existing file. Quality 85 applies to the
    // JPEG encoding.
    if (!img.save(path, format, 85))
        return false;
    try {
        // Muting Exiv2's log keeps its warnings out of the caller's output. The level is global
        // and stays muted after this returns.
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        // The path is converted with the local file-name encoding, so a name outside ASCII opens
        // the same file that Qt saved.
        Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(path).constData()));
        // The fill starts from empty ExifData and IptcData, so setExifData and setIptcData replace
        // whatever metadata the save wrote instead of merging with it.
        image->readMetadata();
        Exiv2::ExifData exif;
        Exiv2::IptcData iptc;
        fill(exif, iptc);
        image->setExifData(exif);
        image->setIptcData(iptc);
        image->writeMetadata();
        return true;
    } catch (...) {
        return false;
    }
}

inline bool writeSamplePicture(const QString& path, const char* format = "JPG", int seed = 0, int size = 32)
{
    // The seed drives both the colour and the varying text values, so two pictures with different
    // seeds differ in both.
    return writeMetadataPicture(
        path, format, [seed](Exiv2::ExifData& e, Exiv2::IptcData& i) { fillSampleMetadata(e, i, seed); }, size, seed);
}

} // namespace lumorihost

#pragma GCC diagnostic pop
