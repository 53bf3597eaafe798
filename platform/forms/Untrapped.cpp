/*
 * Reports the first unhandled error of the run in a message box, then ends the application with
 * code 1. A mutex-guarded static keeps that first error, which untrappedError() reads back. During
 * a pass, the report and the exit wait until passes end.
 */
#include "platform/forms/Untrapped.h"

#include "platform/forms/MessageBox.h"
#include "platform/forms/Passes.h"

#include <QCoreApplication>
#include <mutex>

namespace forms {

namespace {

std::mutex& guard()
{
    static std::mutex m;
    return m;
}

std::optional<automation::Error>& first()
{
    static std::optional<automation::Error> e;
    return e;
}

// The unmanaged-error box, then the end of the run.
void tellAndEnd(const QString& applicationName, const QString& where, const automation::Error& e) noexcept
{
    // An exception leaving this noexcept function would call std::terminate.
    try {
        const QString crLf = QStringLiteral("\r\n");
        systemMsgBox(QStringLiteral("Un-Managed Error. Please copy the text and advise Quorax of the error.") + crLf +
                         crLf + QStringLiteral("The error occurred in ") + where + crLf + crLf +
                         QStringLiteral("The error was: ") + crLf + crLf + QStringLiteral("Error No: ") +
                         QString::number(e.number) + QStringLiteral(" Description: ") + e.description,
                     MbExclamation, applicationName + QStringLiteral(": UNMANAGED ERROR"));
    } catch (...) {
        // The box itself failed: the run still ends.
    }
    if (QCoreApplication::instance())
        QCoreApplication::exit(1);
}

} // namespace

void endOnUntrappedError(const QString& applicationName, const QString& where, const automation::Error& e) noexcept
{
    try {
        {
            const std::lock_guard<std::mutex> lock(guard());
            // Only the first error is reported; a later call, from any thread, returns here.
            if (first())
                return;
            first() = e;
        }
        if (inPass() && QCoreApplication::instance()) {
            // Said and ended once the pass has ended (Passes.h).
            whenPassesEnd(QCoreApplication::instance(), [applicationName, where, e] { tellAndEnd(applicationName, where, e); });
            return;
        }
    } catch (...) {
    }
    // Reached outside a pass, without an application, or when deferring threw.
    tellAndEnd(applicationName, where, e);
}

std::optional<automation::Error> untrappedError()
{
    const std::lock_guard<std::mutex> lock(guard());
    return first();
}

} // namespace forms
