#pragma once
// The service controls in lumori-host: the update check against a loopback HTTP
// server that answers with a given reply file, and the error-report dialog.

#include <QString>

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

// Serves replyFile on 127.0.0.1 and runs a check against it; with screenshot, saves
// the status dialog in the state reached (the offer is then skipped).
int runCheckUpdates(tessaly::Fundamentals& fundamentals, const QString& replyFile, const QString& screenshot);

// Shows the error-report dialog (saved to screenshot when given) and answers Yes;
// with sinkFolder the report goes over SMTP to a loopback sink that keeps it there.
int runErrorReport(tessaly::Fundamentals& fundamentals, const QString& sinkFolder, const QString& screenshot);

} // namespace lumorihost
