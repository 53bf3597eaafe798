/*
 * Judges a run by differences from counts taken in the constructor: the error count, the
 * log-failure count and the length of the shown-box log. finish merges failures noted with fail(),
 * errors logged since the start and boxes whose titles are in failureTitles into lines on standard
 * error, and returns the exit code.
 */
#include "host/RunReport.h"

#include "controls/fundamentals/Fundamentals.h"
#include "platform/forms/Modal.h"

#include <algorithm>
#include <cstdio>

namespace lumorihost {

RunReport::RunReport(tessaly::Fundamentals& fundamentals)
    : fundamentals_(fundamentals), errorsAtStart_(fundamentals.GetErrorCount()),
      logFailuresAtStart_(fundamentals.GetLogFailureCount()), shownAtStart_(forms::shownLog().size())
{
}

int RunReport::logFailures() const { return int(fundamentals_.GetLogFailureCount() - logFailuresAtStart_); }

int RunReport::errorsLogged() const
{
    // The error count also rises with each failed log write, so those are taken off; clamped at
    // zero. A rise of 3 with 1 failed write gives 2.
    return std::max(0, fundamentals_.GetErrorCount() - errorsAtStart_ - logFailures());
}

QStringList RunReport::titlesShown() const
{
    QStringList out;
    const QList<forms::Shown>& log = forms::shownLog();
    for (qsizetype i = shownAtStart_; i < log.size(); ++i)
        out << log.at(i).title;
    return out;
}

int RunReport::finish(const QString& run, const QStringList& failureTitles)
{
    QStringList why = failures_;
    const QList<forms::Shown>& log = forms::shownLog();
    // The text of a box, on one line.
    const auto oneLine = [](QString text) {
        // Line breaks and tabs become spaces, runs of spaces collapse, and at most 200 characters
        // are kept.
        text.replace(QLatin1String("\r\n"), QLatin1String(" ")).replace(u'\n', u' ').replace(u'\t', u' ');
        return text.simplified().left(200);
    };
    // Said, but no failure of the run.
    if (const int lost = logFailures(); lost > 0)
        std::fprintf(stderr, "lumori-host: %s: %d line(s) could not be written to the session log %s\n",
                     qPrintable(run), lost, qPrintable(fundamentals_.GetSessionLogName()));
    if (const int n = errorsLogged(); n > 0) {
        QString reported;
        // From the newest box back, the first one whose title is not a failure title gives the
        // context added to the error line; failure boxes are reported by the next loop.
        for (qsizetype i = log.size() - 1; i >= shownAtStart_ && reported.isEmpty(); --i)
            if (!failureTitles.contains(log.at(i).title))
                reported = oneLine(log.at(i).text);
        why << QStringLiteral("%1 error(s) logged in the session log %2").arg(n).arg(fundamentals_.GetSessionLogName())
                   + (reported.isEmpty() ? QString() : QStringLiteral("; the run reported: ") + reported);
    }
    for (qsizetype i = shownAtStart_; i < log.size(); ++i)
        if (failureTitles.contains(log.at(i).title))
            why << QStringLiteral("%1: %2").arg(log.at(i).title, oneLine(log.at(i).text));
    if (why.isEmpty())
        return 0;
    // A reason noted twice is printed once; any reason at all makes the exit code 1.
    why.removeDuplicates();
    for (const QString& w : why)
        std::fprintf(stderr, "lumori-host: %s failed: %s\n", qPrintable(run), qPrintable(w));
    return 1;
}

} // namespace lumorihost
