/*
 * Collapses repeated trapped failures into one log entry each. logQuietly reports the first
 * occurrence of each source, number and description quietly and only counts later ones. flush
 * writes those counts to the session log and resets them.
 */
#include "foundation/utilities/RepeatedFailures.h"
#include "foundation/utilities/PictureLoader.h"

#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"

namespace utilities {

void RepeatedFailures::logQuietly(grenlow::IAppServices* services, const automation::Trap& t)
{
    const automation::ErrState& e = automation::Err();
    // The key leaves out everything but these three, so the same failure on different items shares
    // one record.
    const QString key = t.source() + u'\n' + QString::number(e.number) + u'\n' + e.description;
    const auto it = seen_.find(key);
    if (it == seen_.end()) {
        seen_.insert(key, {t.source(), e.number, e.description, 0});
        reportTrapped(services, t, Reporting::Quiet);
        return;
    }
    // A repeat is not reported again; its error record is cleared so that it does not linger.
    ++it->repeats;
    automation::Err().clear();
}

void RepeatedFailures::flush(grenlow::IAppServices* services)
{
    for (Seen& s : seen_) {
        if (s.repeats > 0 && services)
            services->SessionLogAdd(s.source + QStringLiteral(" The error ") + QString::number(s.number)
                                    + QStringLiteral(" - ") + s.description + QStringLiteral(" occurred ")
                                    + QString::number(s.repeats)
                                    + (s.repeats == 1 ? QStringLiteral(" more time") : QStringLiteral(" more times"))
                                    + QStringLiteral(" after its entry, not logged again."));
        // Counts reset even when services is null, so an unwritten count is dropped rather than
        // carried into the next flush.
        s.repeats = 0;
    }
}

} // namespace utilities
