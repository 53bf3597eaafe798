#pragma once
// Column types: the data type numbers a column reports, derived from the type it was
// declared with, and the conversion of values between what a field takes or gives
// and what SQLite stores.
//
// Declared types (case does not matter; a size may follow in parentheses):
//   3   INTEGER INT LONG INTEGER4 COUNTER AUTOINCREMENT IDENTITY
//   2   SMALLINT SHORT INTEGER2          17  BYTE TINYINT INTEGER1      20 BIGINT
//   4   SINGLE REAL FLOAT4 IEEESINGLE    5   DOUBLE FLOAT FLOAT8 NUMBER IEEEDOUBLE
//   6   CURRENCY MONEY                   131 DECIMAL NUMERIC DEC
//   7   DATETIME DATE TIME TIMESTAMP SMALLDATETIME
//   11  YESNO BIT LOGICAL LOGICAL1 BOOLEAN BOOL
//   202 TEXT(n) NVARCHAR VARWCHAR STRING ALPHANUMERIC   200 VARCHAR
//   130 NCHAR WCHAR                      129 CHAR CHARACTER
//   203 TEXT (without a size) MEMO LONGTEXT LONGCHAR NOTE NTEXT CLOB
//   72  GUID UNIQUEIDENTIFIER            128 BINARY  204 VARBINARY
//   205 BLOB IMAGE LONGBINARY OLEOBJECT GENERAL
// Any other word follows SQLite's affinity rules (INT 3, CHAR/CLOB/TEXT 202,
// REAL/FLOA/DOUB 5, otherwise 131). A column without a declared type (an expression)
// takes its type from its first non-NULL value.
//
// Storage: dates as text "yyyy-MM-dd HH:mm:ss" (local time, whole seconds), truth
// values as 1 and 0, texts as text, numbers as numbers.

#include "platform/automation/Export.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace database {

struct ColumnType {
    qint32 type = 0;        // data type number
    qint32 definedSize = 0; // characters for texts, bytes otherwise
};

LUMORI_EXPORT ColumnType columnTypeOf(const QString& declaredType);
// The type of an expression column from one of its values.
LUMORI_EXPORT ColumnType columnTypeOfValue(const QVariant& stored);

LUMORI_EXPORT bool isTextType(qint32 type);
LUMORI_EXPORT bool isNumericType(qint32 type);

// NULL among stored values (as the engine gives it: a null text).
inline QVariant storedNull() { return QVariant(QMetaType::fromType<QString>()); }

// Whether columns of the type take a size (the texts and binaries of fixed or
// limited length).
LUMORI_EXPORT bool isSizedType(qint32 type);

// What SQLite stores for a value written to a column of this type. Raises
// ErrMultipleStep when the value cannot become the type (a text that is no number
// for a number column, a text longer than a sized text column, ...). Empty and Null
// store NULL.
LUMORI_EXPORT QVariant toStorage(const ColumnType& type, const QVariant& value);
// The value a field gives for what SQLite stored; NULL gives Null().
LUMORI_EXPORT QVariant fromStorage(const ColumnType& type, const QVariant& stored);

// Dates: the stored text and back. parseDate accepts the stored form, ISO forms with
// "T", "M/d/yyyy" with an optional time ("h:mm[:ss] [AM|PM]"), "d MMM yyyy" and
// "dd MMM yy" with an optional time, and a time alone (on 30 December 1899).
LUMORI_EXPORT QString dateStorageText(const QDateTime& when);
LUMORI_EXPORT QDateTime parseDate(const QString& text, bool* ok = nullptr);

} // namespace database
