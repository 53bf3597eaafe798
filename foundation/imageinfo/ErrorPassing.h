#pragma once
// How the image-information classes hand a trapped error on to their caller.
//
// With an application-services object the error is recorded, logged without a message
// and cleared; then the caught error is raised again with its own number and the
// description "<number> - <description>" (plus an optional suffix), keeping the caught
// error's source and help context. 60001 is never raised here.
// Without a services object the caught error is raised at once, unchanged, and
// nothing is logged.
//
//     automation::Trap t("Grenlow/TextFormatting/BreakLine");
//     try { ... } catch (...) { t.capture(); grenlow::passCaughtError(services_, t); }

#include "foundation/services/ErrorProtocol.h"

namespace grenlow {

[[noreturn]] inline void passCaughtError(IAppServices* services, const automation::Trap& t,
                                         const QString& descriptionSuffix = {})
{
    if (!services)
        automation::raise(automation::Err().toError());
    logAndClearError(*services, t);
    const automation::ErrState& e = automation::Err();
    automation::Error again(e.number, QString::number(e.number) + QStringLiteral(" - ") + e.description
                                          + descriptionSuffix,
                            e.source, e.helpFile, e.helpContext, t.line());
    automation::raise(again);
}

} // namespace grenlow
