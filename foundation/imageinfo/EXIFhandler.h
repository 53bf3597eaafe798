#pragma once
// EXIFhandler: the EXIF values of one picture, read from its file through the host's
// imaging control, or handed back by the host as the compact byte form the class makes.
//
// Flow. The host hands over the application-services object (SetApplicationContext),
// which builds the tag table: 70 rows (ExifTagEntry) in a fixed order, one per kept tag,
// giving its field name ("EXIF_" + tag name), its own record id in the byte form
// (TagId), the control's comment index, whether it is in the short display list, and
// how its raw value is formatted. GetExifObject(control, file) then reads every row's
// value through the control (ReadComment) into FileValues and rebuilds the byte form
// (ExifByteArray); a host keeps those bytes in its album and later hands them back
// through ExifByteArray(bytes), after which the lookups serve them without the file.
// ExifValue, ExifTimestamp and UpdateADODBFields format values (GetExifValue) from
// whichever of the two was filled last; FieldNames, DisplayFieldNames,
// GetFieldDefinitions and GetFieldSamples serve the album's custom columns and previews.
//
// The byte form: records back to back, in table order. Short form (L = data + 4 < 256):
// L, TagId high, TagId low, type, data. Long form: 0, L high, L low, TagId high,
// TagId low, type, data (the record occupies L + 2 bytes). Types: 0 text (Windows-1252,
// a character it cannot hold is stored as "?"), 1 byte, 2 bytes, 3 16-bit integer,
// 4 16-bit integers, 5 32-bit integer, 6 32-bit integers (integers low byte first).
// Records written are at most 32767 bytes long (longer values are cut), so readers that
// take lengths as signed numbers read them as well; this reader takes lengths and ids
// unsigned, checks every record against the bytes present and stops at the first record
// shorter than its header or running past the end (ExifByteForm.h).
//
// Where this class differs from the plain reading of its design, and why:
// - A file is read when its content is JPEG or TIFF, whatever its name ("photo.jpeg",
//   "scan.TIFF"); other files are refused without touching the control.
// - GetExifObject empties the byte form first, so a file without EXIF never leaves the
//   previous file's bytes behind; it returns False (ByteFormValid False) when the byte
//   form could not be completed.
// - The control's EnableMethodErrors is restored and its comment slots cleared on every
//   path out of GetExifObject and ExifTimestampFromFile.
// - GPS positions use every denominator (fractions carried down, seconds rounded).
// - An all-zero or blank EXIF date is Null. Years are read literally.
// - The f-number (format 17) is never negative: 1.4142^(n/d) for every n; a zero
//   denominator or an overflow in formats 6 and 17 gives Null, not 0.
// - UpdateADODBFields writes every field it can: a refused field is logged, the later
//   fields are still written, and one message names the refused ones.
// - EXIF_SubjectLocation's album column is the text "(x, y)", as its sample shows
//   ("Text(64) NULL"); ExifValue gives its raw value, the list of the two numbers.
// - Format-5 rows (EXIF_ISOSpeedRating, EXIF_ExposureIndex) are "Long NULL" columns.
// - A UNICODE user comment takes the byte order whose high bytes are mostly zero
//   (little-endian on a tie).
// - LogFieldValue writes bounded lines: lists cut after 64 elements, texts after 256
//   characters.
//
// Values: an invalid QVariant is Empty, QVariant::fromValue(nullptr) Null; numbers are
// float (single precision), qint16, qint32 or uchar; dates QDateTime; lists QVariantList.
// Errors are reported through the application-services object as the error protocol
// says (sources "Grenlow/EXIFhandler/<member>"); nothing is raised to the caller once
// SetApplicationContext has been called.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace imaging {
class ImageControl;
}
namespace database {
class Fields;
}
namespace scripting {
class Dictionary;
}

namespace grenlow {

struct ExifTagEntry {
    QString FieldName;
    qint32 TagId = 0;
    qint32 CommentIndex = 0;
    qint32 Display = 0;
    qint32 ValueType = 0;
    qint32 ValueCount = 0;
    qint32 FormatCode = 0;
    qint32 SignificantDigits = 0;
    QVariant Sample;
};

class LUMORI_EXPORT EXIFhandler : public automation::Object {
public:
    EXIFhandler();
    ~EXIFhandler() override;
    QString typeName() const override { return QStringLiteral("EXIFhandler"); }

    // Keeps the services object (not owned) and builds the tag table afresh.
    void SetApplicationContext(IAppServices* services);
    // Reads the file's EXIF values through the control; true when any value was read
    // and the byte form is complete.
    bool GetExifObject(imaging::ImageControl& LEAD1, const QString& filename);
    // The byte form: set (lookups then use it) and get (a copy; empty when none).
    void ExifByteArray(const QByteArray& bytes);
    QByteArray ExifByteArray() const;
    QStringList FieldNames();
    QStringList DisplayFieldNames();
    QVariant ExifValue(const QVariant& Key);
    QVariant ExifTimestamp();
    void UpdateADODBFields(database::Fields& fldCol);
    void GetFieldDefinitions(scripting::Dictionary& fldDef);
    void GetFieldSamples(scripting::Dictionary& sampleDef);
    QVariant ExifTimestampFromFile(imaging::ImageControl& LEAD1, const QString& filename);

    // State, for the host's display and the tests.
    const QList<ExifTagEntry>& ExifTable() const { return table_; }
    qint32 ExifTableLast() const { return tableLast_; }
    bool UseFileValues() const { return useFileValues_; }
    bool ByteFormValid() const { return byteFormValid_; }
    const QHash<QString, QVariant>& FileValues() const { return fileValues_; }

private:
    void ExifTagAdd(const QString& TagName, qint32 TagId, qint32 CommentIndex, qint32 Display, qint32 ValueType,
                    const QVariant& ValueCount, qint32 FormatCode, qint32 SignificantDigits,
                    const QVariant& Sample = {});
    const ExifTagEntry* row(const QString& key) const;
    QVariant GetExifValue(const QVariant& Key);
    // The value an album column receives: the formatted value, the subject's place as
    // the text "(x, y)" its column holds.
    static QVariant albumValue(const QString& name, const QVariant& value);
    qint32 sign(const QVariant& value);
    static QString ZeroPad(const QVariant& value, qint32 Width);
    QVariant getExifDateFieldFromFile(imaging::ImageControl& LEAD1, const QString& filename, qint32 index);
    void LogFieldValue(const QVariant& value);
    bool buildByteForm();

    IAppServices* services_ = nullptr;
    QList<ExifTagEntry> table_;
    QHash<QString, qsizetype> rowIndex_; // FieldName -> row (the first of equal names)
    qint32 tableLast_ = -1;
    QHash<QString, QVariant> fileValues_;
    QByteArray byteForm_;
    bool useFileValues_ = false;
    bool byteFormValid_ = false;
};

} // namespace grenlow
