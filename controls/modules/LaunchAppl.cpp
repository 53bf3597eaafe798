/*
 * Wraps the desktop layer's document launch. A result above 32 counts as success, and any other
 * result is turned into the matching text for the caller.
 */
#include "controls/modules/LaunchAppl.h"

#include "controls/fundamentals/Trapping.h"
#include "platform/automation/Trap.h"
#include "platform/system/Desktop.h"

namespace tessaly {

QString LaunchResultText(qint32 result)
{
    switch (result) {
    case 2: return QStringLiteral("File not found");
    case 3: return QStringLiteral("Path not found");
    case 5: return QStringLiteral("Access denied");
    case 8: return QStringLiteral("Out of memory");
    case 11: return QStringLiteral("Invalid EXE file or error in EXE image");
    case 26: return QStringLiteral("A sharing violation occurred");
    case 27: return QStringLiteral("Incomplete or invalid file association");
    case 28: return QStringLiteral("DDE Time out");
    case 29: return QStringLiteral("DDE transaction failed");
    case 30: return QStringLiteral("DDE busy");
    case 31: return QStringLiteral("No association for file extension");
    case 32: return QStringLiteral("DLL not found");
    // Any result not listed, including 0, 1 and negative values, gives "Unknown error".
    default: return QStringLiteral("Unknown error");
    }
}

bool LaunchApp(const QString& file, QString* failure)
{
    automation::Trap t(QStringLiteral("LaunchAppl/LaunchApp"));
    try {
        t.at(10);
        const qint32 result = os::launchDocument(file);
        t.at(20);
        // For example, 33 returns true with failure cleared, while 2 returns false with "File not
        // found".
        if (result > 32) {
            // Clearing failure on success means a reused string keeps no earlier reason.
            if (failure)
                failure->clear();
            return true;
        }
        if (failure)
            *failure = LaunchResultText(result);
        return false;
    } catch (...) {
        // An exception from the launch is handed to passOrRethrow with the trap's source and step.
        passOrRethrow(t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

} // namespace tessaly
