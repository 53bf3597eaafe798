/*
 * Gives each run-time error number its standard English text and builds the Error that travels as
 * an exception. It also keeps one current-error record per thread. raise() writes the record
 * before it throws, so a catcher can read either the exception or Err(), and raiseCurrent() throws
 * what the record holds. currentException() turns any exception being handled into an Error: a
 * file-layer save failure, bad_alloc and other std::exceptions each get their own number.
 */
#include "platform/automation/Error.h"
#include "platform/automation/SaveFailure.h"

#include <QHash>
#include <new>

namespace automation {

QString standardDescription(qint32 number)
{
    // Built once, on the first call. value() gives an empty QString for a number the table lacks;
    // for example 60001 gives "".
    static const QHash<qint32, QString> table = {
        {3, "Return without GoSub"},
        {5, "Invalid procedure call or argument"},
        {6, "Overflow"},
        {7, "Out of memory"},
        {9, "Subscript out of range"},
        {11, "Division by zero"},
        {13, "Type mismatch"},
        {51, "Internal error"},
        {52, "Bad file name or number"},
        {53, "File not found"},
        {54, "Bad file mode"},
        {55, "File already open"},
        {57, "Device I/O error"},
        {58, "File already exists"},
        {61, "Disk full"},
        {62, "Input past end of file"},
        {64, "Bad file name"},
        {67, "Too many files"},
        {68, "Device unavailable"},
        {70, "Permission denied"},
        {71, "Disk not ready"},
        {74, "Can't rename with different drive"},
        {75, "Path/File access error"},
        {76, "Path not found"},
        {91, "Object variable or With block variable not set"},
        {94, "Invalid use of Null"},
        {380, "Invalid property value"},
        {424, "Object required"},
        {429, "ActiveX component can't create object"},
        {438, "Object doesn't support this property or method"},
        {457, "This key is already associated with an element of this collection"},
        {1004, "Application-defined or object-defined error"},
    };
    return table.value(number);
}

Error::Error(qint32 n, QString d, QString s, QString hf, qint32 hc, qint32 l)
    : number(n), description(std::move(d)), source(std::move(s)), helpFile(std::move(hf)),
      helpContext(hc), line(l)
{
    // The table fills an empty description first. The generic text only covers numbers it lacks,
    // so Error(53) reads "File not found" and Error(60001) reads "Application-defined or
    // object-defined error".
    if (description.isEmpty())
        description = standardDescription(number);
    if (description.isEmpty())
        description = QStringLiteral("Application-defined or object-defined error");
}

const char* Error::what() const noexcept
{
    // Rebuilt on every call into the mutable member, for example "53 - File not found". The
    // pointer lasts until the next what() call or until the object is destroyed.
    what_ = QStringLiteral("%1 - %2").arg(number).arg(description).toStdString();
    return what_.c_str();
}

void ErrState::set(const Error& e)
{
    number = e.number;
    description = e.description;
    source = e.source;
    helpFile = e.helpFile;
    helpContext = e.helpContext;
    line = e.line;
}

Error ErrState::toError() const
{
    Error e(number, description, source, helpFile, helpContext, line);
    // The constructor would put the standard or generic text into an empty description. Resetting
    // it here lets a record written back without a description rethrow unchanged.
    e.description = description; // keep an empty description empty
    return e;
}

ErrState& Err()
{
    // thread_local: every thread keeps its own current error, so errors in different threads never
    // overwrite each other.
    thread_local ErrState state;
    return state;
}

void raise(qint32 number, const QString& source, const QString& description,
           const QString& helpFile, qint32 helpContext)
{
    raise(Error(number, description, source, helpFile, helpContext));
}

void raise(const Error& e)
{
    // The record is written before the throw, so handlers that read Err() see the same error as
    // the one caught.
    Err().set(e);
    throw e;
}

void raiseCurrent()
{
    throw Err().toError();
}

Error currentException()
{
    try {
        // Rethrows the exception being handled so its type can be tested. Error comes first
        // because it derives from std::exception; the std::exception branch would otherwise catch
        // it as error 51.
        throw;
    } catch (const Error& e) {
        return e;
    } catch (const files::SaveError& e) {
        return saveFailure(e.status());
    } catch (const std::bad_alloc&) {
        return Error(ErrOutOfMemory);
    } catch (const std::exception& e) {
        return Error(ErrInternal, QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return Error(ErrInternal);
    }
}

QString hex(qint32 value)
{
    // The unsigned cast yields the two's complement, so -1 gives "FFFFFFFF" and 255 gives "FF".
    return QString::number(static_cast<quint32>(value), 16).toUpper();
}

} // namespace automation
