#pragma once
// A failure that repeats for item after item (every picture a cache is asked for, every
// picture of a read-ahead pass) is one failure in the session log: its first occurrence
// gets its error entry, written without a message as a quiet routine writes it
// (reportTrapped, Reporting::Quiet); a repeat of it (the same source, number and
// description, whatever item the section label names) is only counted, and its record
// cleared. The counts go to the session log as one line per failure when its owner ends
// (flush), so a log holds one entry and one count however many items failed.

#include "foundation/services/AppServices.h"

#include <QHash>
#include <QString>

namespace automation {
class Trap;
}

namespace utilities {

class RepeatedFailures {
public:
    // Inside a catch block, after t.capture(): the entry of a failure not seen before,
    // or the count of a repeat.
    void logQuietly(grenlow::IAppServices* services, const automation::Trap& t);
    // Writes the count of each failure that repeated since the last flush.
    void flush(grenlow::IAppServices* services);

private:
    struct Seen {
        QString source;
        qint32 number = 0;
        QString description;
        int repeats = 0;
    };
    QHash<QString, Seen> seen_; // by source, number and description
};

} // namespace utilities
