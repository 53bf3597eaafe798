#include "host/RunReport.h"

#include "controls/fundamentals/Fundamentals.h"
#include "platform/forms/Modal.h"

#include <cstdio>

namespace lumorihost {

RunReport::RunReport(tessaly::Fundamentals& fundamentals)
    : fundamentals_(fundamentals), errorsAtStart_(fundamentals.GetErrorCount()), shownAtStart_(forms::shownLog().size())
{
}

int RunReport::errorsLogged() const { return fundamentals_.GetErrorCount() - errorsAtStart_; }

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
    if (const int n = errorsLogged(); n > 0)
        why << QStringLiteral("%1 error(s) logged in the session log %2").arg(n).arg(fundamentals_.GetSessionLogName());
    for (const QString& title : titlesShown())
        if (failureTitles.contains(title))
            why << QStringLiteral("the run reported \"%1\"").arg(title);
    if (why.isEmpty())
        return 0;
    why.removeDuplicates();
    for (const QString& w : why)
        std::fprintf(stderr, "lumori-host: %s failed: %s\n", qPrintable(run), qPrintable(w));
    return 1;
}

} // namespace lumorihost
