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

// A number typed in a box: the invariant form, else the user's locale; error 13 otherwise.
inline double number(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    double v = QLocale::c().toDouble(t, &ok);
    if (!ok)
        v = QLocale().toDouble(t, &ok);
    if (!ok)
        automation::raise(automation::ErrTypeMismatch, QString(), QStringLiteral("Type mismatch: \"%1\"").arg(text));
    return v;
}

inline bool isNumber(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    QLocale::c().toDouble(t, &ok);
    if (!ok)
        QLocale().toDouble(t, &ok);
    return ok;
}

} // namespace printmanager::detail
