#pragma once
// Shared by the files of EmailImages: the ends of its trapping procedures, its source
// texts and the text options of the two blocks.

#include "controls/shared/Trapping.h"
#include "foundation/services/ErrorProtocol.h"
#include "picfunctions/Global.h"
#include "platform/automation/Trap.h"

#include <QHash>
#include <QString>

namespace ombrell {

inline QString emailSource(const char* procedure)
{
    return QStringLiteral("ActiveX: Ombrell/EmailImages/") + QLatin1String(procedure);
}

// A reporting procedure's end, inside its catch block.
inline void reportEmail(const automation::Trap& t) { routines::reportTrapped(t); }

// A passing procedure's end, inside its catch block: 60001 to the caller.
[[noreturn]] inline void passEmail(const automation::Trap& t) { routines::passTrapped(t); }

inline const QString EmailTag = QStringLiteral("Email");
inline const QString SampleDialogText =
    QStringLiteral("Sample text for email font setup ABCDEF GHIJKLMN OPQRSTU VWXYZ");

// The style codes applied per drawing control (the imaging layer keeps no style).
struct EmailImages::Styles {
    QHash<const imaging::ImageControl*, qint32> applied;
};

} // namespace ombrell
