// EXIFhandler: field lists, values for display, the album record, column definitions
// and samples.
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/MetadataSupport.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/database/Recordset.h"
#include "platform/scripting/Dictionary.h"

namespace grenlow {

using metadata::isNull;

// Gives every table row's field name in table order, duplicates included; an error is reported and
// gives an empty list.
QStringList EXIFhandler::FieldNames()
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/FieldNames"));
    try {
        QStringList names;
        for (const ExifTagEntry& e : table_)
            names.append(e.FieldName);
        return names;
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return {};
    }
}

// Only rows whose Display is exactly 1 are listed, in table order.
QStringList EXIFhandler::DisplayFieldNames()
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/DisplayFieldNames"));
    try {
        QStringList names;
        for (const ExifTagEntry& e : table_)
            if (e.Display == 1)
                names.append(e.FieldName);
        return names;
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return {};
    }
}

// The fallbacks apply only when Key is a QString: a Null EXIF_fStop falls back to
// EXIF_ApertureValue, and a Null EXIF_ISOSpeedRating falls back to EXIF_ExposureIndex with a
// session line. An error is reported, and v keeps what it held at that point.
QVariant EXIFhandler::ExifValue(const QVariant& Key)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/ExifValue"));
    QVariant v;
    try {
        v = GetExifValue(Key);
        const QString key = Key.metaType() == QMetaType::fromType<QString>() ? Key.toString() : QString();
        if (isNull(v) && key == QLatin1String("EXIF_fStop"))
            v = GetExifValue(QStringLiteral("EXIF_ApertureValue"));
        if (isNull(v) && key == QLatin1String("EXIF_ISOSpeedRating")) {
            if (services_)
                services_->SessionLogAdd(QStringLiteral("EXIF_ExposureIndex substituited for EXIF_ISOSpeedRating"));
            v = GetExifValue(QStringLiteral("EXIF_ExposureIndex"));
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
    return v;
}

// Tries the original, then the digitized, then the plain date and time, and returns the first that
// is not Null; when all three are Null, the last lookup's Null is returned.
QVariant EXIFhandler::ExifTimestamp()
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/ExifTimestamp"));
    QVariant v;
    try {
        for (const char* key : {"EXIF_DateTimeOriginal", "EXIF_DateTimeDigitized", "EXIF_DateTime"}) {
            v = GetExifValue(QString::fromLatin1(key));
            if (!isNull(v))
                return v;
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
    return v;
}

// Each column's value is GetExifValue passed through albumValue, so EXIF_SubjectLocation is
// written as the text "(x, y)"; writing the fields and handling refusals are left to
// metadata::updateFields.
void EXIFhandler::UpdateADODBFields(database::Fields& fldCol)
{
    metadata::updateFields(services_, QStringLiteral("Grenlow/EXIFhandler/UpdateADODBFields"), fldCol,
                           [this](const QString& name) { return albumValue(name, GetExifValue(name)); }, QStringLiteral("EXIF"));
}

// The dictionary is emptied before the loop, so an error leaves only the rows added so far. A row
// with an unlisted format code, or with format 0 and a ValueType other than 1, 2 or 3, gets no
// definition.
void EXIFhandler::GetFieldDefinitions(scripting::Dictionary& fldDef)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/GetFieldDefinitions"));
    fldDef = scripting::Dictionary();
    try {
        for (const ExifTagEntry& e : table_) {
            QString def;
            if (e.FieldName == QLatin1String("EXIF_SubjectLocation")) {
                def = QStringLiteral("Text(64) NULL"); // written as "(x, y)"
            } else {
                switch (e.FormatCode) {
                case 0:
                    // The text width is the row's ValueCount, with 0 meaning 255, e.g. ValueCount
                    // 0 gives "Text(255) NULL".
                    if (e.ValueType == 3)
                        def = QStringLiteral("Text(") + QString::number(e.ValueCount == 0 ? 255 : e.ValueCount) +
                              QStringLiteral(") NULL");
                    else if (e.ValueType == 1)
                        def = QStringLiteral("Integer NULL");
                    else if (e.ValueType == 2)
                        def = QStringLiteral("Long NULL");
                    break;
                case 1:
                case 19: def = QStringLiteral("DateTime NULL"); break;
                case 2:
                case 3:
                case 6:
                case 16:
                case 17: def = QStringLiteral("Single NULL"); break;
                case 5: def = QStringLiteral("Long NULL"); break;
                case 13: def = QStringLiteral("Text(255) NULL"); break;
                case 4:
                case 7:
                case 8:
                case 9:
                case 10:
                case 11:
                case 12:
                case 14:
                case 15:
                case 18:
                case 20: def = QStringLiteral("Text(64) NULL"); break;
                default: break;
                }
            }
            if (!def.isEmpty())
                fldDef.Add(e.FieldName, def);
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

// Date samples are turned into text by sampleDateText; every other sample goes in as stored, an
// Empty one included, and an error leaves only the rows added so far.
void EXIFhandler::GetFieldSamples(scripting::Dictionary& sampleDef)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/GetFieldSamples"));
    sampleDef = scripting::Dictionary();
    try {
        for (const ExifTagEntry& e : table_) {
            if (e.Sample.metaType() == QMetaType::fromType<QDateTime>())
                sampleDef.Add(e.FieldName, metadata::sampleDateText(e.Sample.toDateTime()));
            else
                sampleDef.Add(e.FieldName, e.Sample);
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

} // namespace grenlow
