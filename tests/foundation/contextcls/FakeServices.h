#pragma once
// The recording application-services object of the tests, seen the way the settings
// context tests ask about it: the log lines, the session-log lines, the error reports
// and the message boxes, in order.

#include "tests/common/RecordingServices.h"

#include <QList>
#include <QStringList>

namespace contexttest {

struct ErrorReport {
    QString source;    // gContext of AppErrorPreserve
    QString activity;  // section label
    qint32 number = 0;
    QString description;
    QString errSource; // the error's own source
    bool putMessage = false;
    bool informative = false;
};

struct Box {
    QString prompt;
    qint16 buttons = 0;
    QString title;
};

class FakeServices : public testsupport::RecordingServices {
public:
    QStringList logs() const { return argsOf(QStringLiteral("log")); }
    QStringList sessionLines() const { return argsOf(QStringLiteral("SessionLogAdd")); }

    QList<ErrorReport> errors() const
    {
        QList<ErrorReport> out;
        qsizetype preservedIndex = 0;
        for (const Call& c : calls) {
            if (c.member == QLatin1String("AppErrorPreserve")) {
                ErrorReport r;
                r.source = c.args[0];
                r.activity = c.args[1];
                r.number = c.args[2].toInt();
                r.description = c.args[3];
                if (preservedIndex < preserved.size())
                    r.errSource = preserved[preservedIndex++].source;
                out.append(r);
            } else if (c.member == QLatin1String("AppErrorLog") && !out.isEmpty()) {
                out.last().putMessage = c.args[0] == QLatin1String("True");
                out.last().informative = c.args[1] == QLatin1String("True");
            }
        }
        return out;
    }

    QList<Box> boxes() const
    {
        QList<Box> out;
        for (const Call& c : callsTo(QStringLiteral("Msgbox")))
            out.append({c.args[0], static_cast<qint16>(c.args[1].toInt()), c.args[2]});
        return out;
    }

    QStringList errorSources() const
    {
        QStringList s;
        for (const auto& e : errors())
            s.append(e.source);
        return s;
    }

    void reset() { clear(); }

private:
    QStringList argsOf(const QString& member) const
    {
        QStringList out;
        for (const Call& c : callsTo(member))
            out.append(c.args.value(0));
        return out;
    }
};

} // namespace contexttest
