/*
 * Reads a picture's EXIF and IPTC values through an imaging control and prints them as text, or
 * writes a sample picture carrying such values. runExif gives both handlers the same services,
 * reads EXIF and then IPTC from the same file through one control, and turns every value into text
 * through show. It then lists the EXIF byte form record by record and dumps it in hex, sixteen
 * bytes to a row.
 */
#include "host/ExifHost.h"

#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/ExifByteForm.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "foundation/imageinfo/MetadataSupport.h"
#include "host/ExifSample.h"
#include "platform/automation/ValueText.h"
#include "platform/imaging/ImageControl.h"

#include <QDateTime>
#include <QStringList>
#include <cstdio>

namespace lumorihost {

namespace {

// Turns one metadata value into text. An invalid variant prints "(empty)", a value the metadata
// layer counts as null prints "Null", known types get a fixed form, and any other type falls back
// to QVariant::toString.
QString show(const QVariant& v)
{
    using grenlow::metadata::isNull;
    if (!v.isValid())
        return QStringLiteral("(empty)");
    if (isNull(v))
        return QStringLiteral("Null");
    const QMetaType mt = v.metaType();
    if (mt == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (mt == QMetaType::fromType<float>())
        return automation::singleText(v.toFloat());
    // Elements go back through show, so a list of strings prints each element quoted inside the
    // brackets.
    if (mt == QMetaType::fromType<QVariantList>()) {
        QStringList parts;
        for (const QVariant& x : v.toList())
            parts << show(x);
        return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    // Arrays of 16-bit or 32-bit integers print as bracketed decimal lists, such as [996, 455].
    if (mt == QMetaType::fromType<QList<qint16>>() || mt == QMetaType::fromType<QList<qint32>>()) {
        QStringList parts;
        if (mt == QMetaType::fromType<QList<qint16>>())
            for (qint16 x : v.value<QList<qint16>>())
                parts << QString::number(x);
        else
            for (qint32 x : v.value<QList<qint32>>())
                parts << QString::number(x);
        return QStringLiteral("[") + parts.join(QStringLiteral(", ")) + QStringLiteral("]");
    }
    // A single byte carries a "(byte)" tag so that it can be told apart from an ordinary integer.
    if (mt == QMetaType::fromType<uchar>())
        return QString::number(v.value<uchar>()) + QStringLiteral(" (byte)");
    if (mt == QMetaType::fromType<QString>())
        return QLatin1Char('"') + v.toString() + QLatin1Char('"');
    // Raw bytes print as hex pairs separated by spaces.
    if (mt == QMetaType::fromType<QByteArray>())
        return QStringLiteral("bytes ") + QString::fromLatin1(v.toByteArray().toHex(' '));
    return v.toString();
}

void line(const QString& s) { std::printf("%s\n", s.toUtf8().constData()); }

} // namespace

int runExif(grenlow::IAppServices& services, const QString& file)
{
    imaging::ImageControl control(QStringLiteral("LEAD1"));
    grenlow::EXIFhandler exif;
    grenlow::IPTChandler iptc;
    exif.SetApplicationContext(&services);
    iptc.SetApplicationContext(&services);

    line(QStringLiteral("File: ") + file);
    // The heading shows whether the read worked, whether the handler's byte form is valid and how
    // many values it found in the file.
    const bool exifRead = exif.GetExifObject(control, file);
    line(QStringLiteral("\nEXIF (read: %1, byte form valid: %2, %3 values)")
             .arg(exifRead ? "True" : "False", exif.ByteFormValid() ? "True" : "False")
             .arg(exif.FileValues().size()));
    for (const QString& key : exif.FieldNames())
        line(QStringLiteral("  %1 = %2").arg(key, -28).arg(show(exif.ExifValue(key))));
    line(QStringLiteral("EXIF time stamp: ") + show(exif.ExifTimestamp()));
    // This stamp is read from the file through the control, and it prints next to the one taken
    // from the handler's read.
    line(QStringLiteral("EXIF time stamp from the file: ") + show(exif.ExifTimestampFromFile(control, file)));

    const bool iptcRead = iptc.GetIPTCObject(control, file);
    line(QStringLiteral("\nIPTC (read: %1, %2 values)").arg(iptcRead ? "True" : "False").arg(iptc.FileValues().size()));
    for (const QString& key : iptc.FieldNames())
        line(QStringLiteral("  %1 = %2").arg(key, -36).arg(show(iptc.IPTCValue(key))));
    line(QStringLiteral("IPTC time stamp: ") + show(iptc.IPTCTimestamp()));

    const QByteArray form = exif.ExifByteArray();
    line(QStringLiteral("\nEXIF byte form: %1 bytes, records (id:type:data length): ").arg(form.size()) +
         grenlow::exifbytes::describeRecords(form).join(QLatin1Char(' ')));
    // Each row begins with a five-digit, zero-padded hex offset, so offset 32 prints as 00020. Up
    // to 16 bytes follow, and the last row may be shorter.
    for (qsizetype at = 0; at < form.size(); at += 16)
        line(QStringLiteral("  %1  ").arg(at, 5, 16, QLatin1Char('0')) + QString::fromLatin1(form.mid(at, 16).toHex(' ')));
    // The run fails only when neither EXIF nor IPTC could be read.
    return exifRead || iptcRead ? 0 : 1;
}

int makeExifSample(const QString& file)
{
    // The arguments are format, seed and then size, so this writes a JPEG 320 pixels square that
    // carries the seed 0 values.
    if (!writeSamplePicture(file, "JPG", 0, 320)) {
        std::fprintf(stderr, "lumori-host: could not write %s\n", qPrintable(file));
        return 1;
    }
    std::printf("lumori-host: sample JPEG with EXIF, GPS and IPTC in %s\n", qPrintable(file));
    return 0;
}

} // namespace lumorihost
