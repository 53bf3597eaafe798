#pragma once
// The error ends the page machinery shares (internal to controls/printing).
//
// A passing procedure of the page machinery lets a printer failure (482) through
// unchanged, so that the print run can offer its choices; error 485 shows the
// printer-information message and the routine returns normally where the routine says
// so; every other error is logged and raised again as 60001.

#include "controls/fundamentals/Trapping.h"
#include "platform/automation/Error.h"
#include "platform/printing/Printing.h"

#include <QLocale>
#include <QString>

#include <cmath>

namespace printmanager::detail {

inline QString source(const char* name)
{
    return QStringLiteral("Tessaly/KvPRManager/") + QString::fromLatin1(name);
}

// Inside a catch block: 482 goes on unchanged, the rest passes as 60001.
[[noreturn]] inline void passOn(const automation::Trap& t)
{
    const automation::Error e = automation::currentException();
    if (e.number == printing::ErrPrinterJob) {
        automation::Err().set(e);
        throw e;
    }
    tessaly::passTrapped(t);
}

// Inside a catch block: true when the error was 485 and its message has been shown.
bool handledInformationError();

// A number typed in a box, read one way by the field checks and by the page layout: what
// the user's locale accepts (signs, its decimal and thousands separators, surrounding
// blanks); "nan" and "inf" are none.
inline bool readNumber(const QString& text, double* v = nullptr)
{
    bool ok = false;
    const double d = QLocale().toDouble(text.trimmed(), &ok);
    if (v)
        *v = d;
    return ok && std::isfinite(d);
}

// The number in a box; error 13 when it holds none.
inline double number(const QString& text)
{
    double v = 0;
    if (!readNumber(text, &v))
        automation::raise(automation::ErrTypeMismatch, QString(), QStringLiteral("Type mismatch: \"%1\"").arg(text));
    return v;
}

inline bool isNumber(const QString& text) { return readNumber(text); }

} // namespace printmanager::detail
