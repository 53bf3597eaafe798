#pragma once
// The settings context tests' view of the recording application-services object (log
// lines, session-log lines, error reports and message boxes, in order) and of a
// context's items as comparable rows.

#include "foundation/context/ContextCls.h"
#include "tests/common/RecordingServices.h"

#include <QList>
#include <QStringList>
#include <ostream>

namespace contexttest {

struct Box {
    QString prompt;
    qint16 buttons = 0;
    QString title;
};

class FakeServices : public testsupport::RecordingServices {
public:
    QStringList logs() const { return linesOf(QStringLiteral("log")); }
    QStringList sessionLines() const { return linesOf(QStringLiteral("SessionLogAdd")); }
    QList<ErrorReport> errors() const { return reports(); }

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
};

// One item of a context without its key.
struct Row {
    QString tag, id;
    qint16 instance;
    QString value;
    bool operator==(const Row&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Row& r)
{
    return os << "(" << r.tag.toStdString() << "," << r.id.toStdString() << "," << r.instance << ","
              << r.value.toStdString() << ")";
}

inline QList<Row> rows(const grenlow::ContextCls& c)
{
    QList<Row> out;
    for (const grenlow::ContextItem& i : c.items())
        out.append({i.Tag, i.Id, i.Instance, i.Value});
    return out;
}

} // namespace contexttest
