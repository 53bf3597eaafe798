#pragma once
// The EXIF byte form: records of length, id, type code and data, back to back (see
// EXIFhandler.h). Writing and reading are kept here, apart from the handler, so that
// the reader can be tried on any bytes.
//
// Reading takes lengths and ids as unsigned numbers and checks each record against the
// bytes present: the walk stops at the first record shorter than its header or running
// past the end, so it always ends and never reads outside the array.

#include "platform/automation/Export.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace grenlow::exifbytes {

enum TypeCode : qint32 { Text = 0, Byte = 1, Bytes = 2, Int16 = 3, Int16s = 4, Int32 = 5, Int32s = 6 };

// Longest record written (L); readers that take L as a signed number read these too.
inline constexpr qint32 MaxRecordLength = 32767;

// Windows-1252 bytes of a text; a character it cannot hold becomes "?".
LUMORI_EXPORT QByteArray encodeWindows1252(const QString& text);

// Appends the record of one value: text, one byte (uchar), bytes (QByteArray), a 16-bit
// integer or list (qint16, QList<qint16>), a 32-bit integer or list (qint32,
// QList<qint32>). Data beyond the longest record are cut (whole elements). False, and
// nothing appended, for a value of another kind.
LUMORI_EXPORT bool appendRecord(QByteArray& form, qint32 tagId, const QVariant& value);

enum class Found { No, Yes, TooShort };
// The raw value of the first record with that id, in the kinds appendRecord takes
// (texts as Windows-1252); an unknown type code gives Empty. TooShort: the record's
// data are too few for its type (a 16-bit or 32-bit integer).
LUMORI_EXPORT Found findRecord(const QByteArray& form, qint32 tagId, QVariant& out);

// Every record's id and type code in order, for the host's display: "id:type:length".
LUMORI_EXPORT QStringList describeRecords(const QByteArray& form);

} // namespace grenlow::exifbytes
