#pragma once
// What a run of a control reported of itself, for lumori-host's exit code: the entries
// of the error protocol (the application-services object's error count rises with each
// logged error; the session log's own failed writes, which it counts too, are left
// out: a log that cannot be written fails no run) and the message boxes the run showed, by their titles (a refused
// folder, the statistics of pictures left out, a printer error, a failed mail
// interface). A run whose report holds any of these failed, and the host ends with a
// non-zero code after it, whatever files happen to exist.

#include <QString>
#include <QStringList>

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

class RunReport {
public:
    explicit RunReport(tessaly::Fundamentals& fundamentals);

    // Errors logged through the error protocol since the report began; a line that
    // could not be written to the session log is no error of the run and not counted.
    int errorsLogged() const;
    // Lines of the session log that could not be written since the report began.
    int logFailures() const;
    // Titles of the message boxes shown since the report began.
    QStringList titlesShown() const;

    // Notes a failure the host found itself (a setting that could not be saved).
    void fail(const QString& what) { failures_ << what; }

    // The run failed when it logged an error, showed a box of one of these titles, or
    // a failure was noted. Prints why to standard error and returns 1; 0 otherwise.
    int finish(const QString& run, const QStringList& failureTitles);

private:
    tessaly::Fundamentals& fundamentals_;
    int errorsAtStart_ = 0;
    qint64 logFailuresAtStart_ = 0;
    qsizetype shownAtStart_ = 0;
    QStringList failures_;
};

} // namespace lumorihost
