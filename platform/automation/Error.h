#pragma once
// The run-time error object: an error travels as an exception (automation::Error)
// and the calling thread keeps a "current error" (Err()) that the error protocol
// reads when a procedure traps an error and writes back before it raises again.

#include <QString>
#include <exception>
#include <string>

namespace automation {

// Error numbers the run time itself raises.
enum StandardError : qint32 {
    ErrReturnWithoutGosub = 3,
    ErrInvalidCall = 5,
    ErrOverflow = 6,
    ErrOutOfMemory = 7,
    ErrSubscript = 9,
    ErrDivisionByZero = 11,
    ErrTypeMismatch = 13,
    ErrInternal = 51,
    ErrBadFileNameOrNumber = 52,
    ErrFileNotFound = 53,
    ErrBadFileMode = 54,
    ErrFileAlreadyOpen = 55,
    ErrDeviceIO = 57,
    ErrFileExists = 58,
    ErrDiskFull = 61,
    ErrInputPastEnd = 62,
    ErrBadFileName = 64,
    ErrTooManyFiles = 67,
    ErrDeviceUnavailable = 68,
    ErrPermissionDenied = 70,
    ErrDiskNotReady = 71,
    ErrRenameAcrossDisks = 74,
    ErrPathFileAccess = 75,
    ErrPathNotFound = 76,
    ErrObjectNotSet = 91,
    ErrInvalidUseOfNull = 94,
    ErrInvalidProperty = 380,
    ErrObjectRequired = 424,
    ErrCannotCreateObject = 429,
    ErrNoSuchMember = 438,
    ErrKeyExists = 457,
    ErrApplicationDefined = 1004,
};

// Application-defined numbers of the error protocol.
inline constexpr qint32 ErrPassed = 60001;          // raised by passing procedures
inline constexpr qint32 ErrPassedHelpContext = 2900; // help topic of error reports

// The standard English description of a run-time error number ("" when unknown).
QString standardDescription(qint32 number);

class Error : public std::exception {
public:
    Error() = default;
    Error(qint32 number, QString description = {}, QString source = {},
          QString helpFile = {}, qint32 helpContext = 0, qint32 line = 0);

    qint32 number = 0;
    QString description;
    QString source;
    QString helpFile;
    qint32 helpContext = 0;
    qint32 line = 0; // number of the failing statement; 0 when the procedure numbers none

    const char* what() const noexcept override;

private:
    mutable std::string what_;
};

// The calling thread's current error.
struct ErrState {
    qint32 number = 0;
    QString description;
    QString source;
    QString helpFile;
    qint32 helpContext = 0;
    qint32 line = 0;

    bool isSet() const { return number != 0; }
    void clear() { *this = ErrState{}; }
    void set(const Error& e);
    Error toError() const;
};

ErrState& Err();

// Raise an error: the current error takes it, then it is thrown.
[[noreturn]] void raise(qint32 number, const QString& source = {}, const QString& description = {},
                        const QString& helpFile = {}, qint32 helpContext = 0);
[[noreturn]] void raise(const Error& e);

// Rethrow the current error as it stands (after AppErrorClear has put a record back).
[[noreturn]] void raiseCurrent();

// Convert whatever exception is being handled into an Error: automation::Error as it
// is, a failed save of the files layer (files::SaveError) as its file error
// (SaveFailure.h), std::bad_alloc as error 7, anything else as error 51 with its text.
// Call only inside a catch block.
Error currentException();

// Hexadecimal as the run time's Hex() writes it: upper case, no prefix, negative
// numbers as their 32-bit two's complement.
QString hex(qint32 value);

} // namespace automation
