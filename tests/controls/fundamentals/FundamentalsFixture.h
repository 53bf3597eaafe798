#pragma once
// Shared set-up of the application-services tests: a Fundamentals placed and read
// from its form, named, with its folder in a fresh test folder on a fixed drive.

#include "controls/fundamentals/Fundamentals.h"
#include "controls/fundamentals/ReportConnection.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Modal.h"
#include "platform/scripting/Drives.h"
#include "platform/system/System.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace fundtest {

using testsupport::errorRaisedBy;

inline QString CrLf() { return QStringLiteral("\r\n"); }

// "/" is one fixed drive, plus any further volumes given.
inline void useVolumes(QList<scripting::Volume> extra = {})
{
    scripting::Volume root;
    root.letter = QStringLiteral("C");
    root.mountPoint = QStringLiteral("/");
    root.type = scripting::Fixed;
    extra.prepend(root);
    scripting::setVolumeTable(std::make_shared<scripting::FixedVolumeTable>(extra));
}

inline std::unique_ptr<tessaly::Fundamentals> makeFundamentals(const QString& folder = {})
{
    useVolumes();
    auto f = std::make_unique<tessaly::Fundamentals>();
    f->ReadProperties();
    f->ApplicationName(QStringLiteral("Lumori Deluxe"));
    if (!folder.isEmpty())
        f->ApplicationPath(folder);
    f->ApplicationMajor(QStringLiteral("3"));
    f->ApplicationMinor(QStringLiteral("0"));
    f->ApplicationRevision(QStringLiteral("7"));
    f->ApplicationCompany(QStringLiteral("Quorax"));
    f->MakerName(QStringLiteral("Quorax"));
    f->SupportAddress(QStringLiteral("https://support.example/lumori"));
    return f;
}

// The log's lines, split at CR LF (nothing after the last line end).
inline QStringList logLines(const QString& path)
{
    QString text = QString::fromUtf8(testsupport::readFile(path));
    QStringList lines = text.split(CrLf());
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

inline QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

// Makes an error the current error as a trapping procedure's handler sees it.
inline void trapError(qint32 number, const QString& description, const QString& source = QStringLiteral("TestSource"),
                      qint32 line = 0)
{
    try {
        automation::raise(number, source, description);
    } catch (...) {
        automation::Trap t(source);
        t.at(line);
        t.capture();
    }
}

// "dd mmm yy hh:nn:ss am/pm"
inline QRegularExpression stampPattern()
{
    return QRegularExpression(QStringLiteral(R"(^\d\d \S+ \d\d \d\d:\d\d:\d\d (am|pm))"));
}

// A database connection for the report and the error protocol.
class FakeConnection : public tessaly::IReportConnection {
public:
    QList<tessaly::ConnectionError> errors;
    QString provider = QStringLiteral("SQLOLEDB.1");
    QString connectionString = QStringLiteral("Provider=SQLOLEDB.1;Data Source=albums");
    bool failProperties = false;
    int clears = 0;

    QList<tessaly::ConnectionError> Errors() const override { return errors; }
    void ClearErrors() override
    {
        errors.clear();
        ++clears;
    }
    QVariant Property(const QString& name) const override
    {
        if (failProperties)
            throw automation::Error(3265, QStringLiteral("Item cannot be found in the collection"));
        return name + QStringLiteral(" value");
    }
    QString Provider() const override { return provider; }
    QString ConnectionString() const override { return connectionString; }
};

} // namespace fundtest
