#pragma once
// The album database in the shape the components use: a connection, record sets,
// commands with parameters and the schema catalogue, with the numbers of the data
// access interface they were written against (data types, cursor and lock types,
// command types, error numbers). The engine underneath is SQLite (through Qt Sql);
// see Connection.h for how the two meet.
//
// Values: a field's value is a QVariant. An invalid QVariant is Empty, a QVariant
// holding nullptr (Null()) is the database's NULL.

#include "platform/automation/Export.h"

#include <QString>
#include <QVariant>

namespace database {

// ---- data types (Field.Type, Column.Type, Parameter.Type) ----
enum DataTypeEnum : qint32 {
    adEmpty = 0,
    adSmallInt = 2,
    adInteger = 3,
    adSingle = 4,
    adDouble = 5,
    adCurrency = 6,
    adDate = 7,
    adBSTR = 8,
    adBoolean = 11,
    adVariant = 12,
    adDecimal = 14,
    adTinyInt = 16,
    adUnsignedTinyInt = 17,
    adBigInt = 20,
    adGUID = 72,
    adBinary = 128,
    adChar = 129,
    adWChar = 130,
    adNumeric = 131,
    adVarChar = 200,
    adLongVarChar = 201,
    adVarWChar = 202,
    adLongVarWChar = 203,
    adVarBinary = 204,
    adLongVarBinary = 205,
};

enum CursorTypeEnum : qint32 {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3,
};

enum LockTypeEnum : qint32 {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4,
};

enum CommandTypeEnum : qint32 {
    adCmdUnspecified = -1,
    adCmdText = 1,
    adCmdTable = 2,
    adCmdStoredProc = 4,
    adCmdUnknown = 8,
    adCmdTableDirect = 512,
};

enum ObjectStateEnum : qint32 { adStateClosed = 0, adStateOpen = 1 };

enum ParameterDirectionEnum : qint32 {
    adParamUnknown = 0,
    adParamInput = 1,
    adParamOutput = 2,
    adParamInputOutput = 3,
    adParamReturnValue = 4,
};

enum SeekEnum : qint32 {
    adSeekFirstEQ = 1,
    adSeekLastEQ = 2,
    adSeekAfterEQ = 4,
    adSeekAfter = 8,
    adSeekBeforeEQ = 16,
    adSeekBefore = 32,
};

enum SearchDirectionEnum : qint32 { adSearchBackward = -1, adSearchForward = 1 };

enum EditModeEnum : qint32 { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2, adEditDelete = 4 };

// Recordset.Supports options, with this system's numbers.
enum CursorOptionEnum : qint32 {
    adHoldRecords = 0x100,
    adMovePrevious = 0x200,
    adBookmark = 0x2000,
    adApproxPosition = 0x4000,
    adUpdateBatch = 0x10000,
    adResync = 0x20000,
    adNotify = 0x40000,
    adFind = 0x80000,
    adIndex = 0x100000,
    adSeek = 8388608,
    adAddNew = 0x1000400,
    adDelete = 0x1000800,
    adUpdate = 0x1008000,
};

// Requery / Open options left unspecified.
inline constexpr qint32 adOptionUnspecified = -1;

// ---- error numbers the layer raises (automation::Error) ----
inline constexpr qint32 ErrRowDeleted = qint32(0x80040E23);      // the current row was deleted
inline constexpr qint32 ErrMultipleStep = qint32(0x80040E21);    // a value or setting was refused
inline constexpr qint32 ErrUnspecified = qint32(0x80004005);     // disk error, locked, constraint, ...
inline constexpr qint32 ErrCommandText = qint32(0x80040E14);     // the statement is in error
inline constexpr qint32 ErrNoSuchTable = qint32(0x80040E37);     // the table or query does not exist
inline constexpr qint32 ErrMissingParameter = qint32(0x80040E10); // no value for a parameter
inline constexpr qint32 ErrRowNotFound = qint32(0x80040E38);      // the row to update is gone
inline constexpr qint32 ErrNoCurrentRecord = 3021;   // BOF or EOF, or the record was deleted
inline constexpr qint32 ErrArguments = 3001;         // arguments of the wrong type or out of range
inline constexpr qint32 ErrContext = 3219;           // not allowed in this context
inline constexpr qint32 ErrNotSupported = 3251;      // not supported by this record set
inline constexpr qint32 ErrItemNotFound = 3265;      // no such item in the collection
inline constexpr qint32 ErrObjectClosed = 3704;      // the object is closed
inline constexpr qint32 ErrObjectOpen = 3705;        // the object is open
inline constexpr qint32 ErrParameterDefinition = 3708; // a parameter without the size its type needs
inline constexpr qint32 ErrConnectionUnusable = 3709; // the connection is closed or invalid

// The standard description of one of the numbers above ("" for others).
LUMORI_EXPORT QString errorDescription(qint32 number);
// Raises number with its standard description (or the one given) and the source.
[[noreturn]] LUMORI_EXPORT void raiseError(qint32 number, const QString& source,
                                           const QString& description = {});

// ---- Null ----
inline QVariant Null() { return QVariant::fromValue(nullptr); }
// True for Null (and for any QVariant that holds no value but has a type).
inline bool isNull(const QVariant& v) { return v.isValid() && v.isNull(); }
inline bool isEmpty(const QVariant& v) { return !v.isValid(); }

} // namespace database
