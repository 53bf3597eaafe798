#pragma once
// What the error protocol and the system report read of the host's album database
// connection: its pending errors (which the report lists and then clears), a few
// dynamic properties by name, the provider and the connection string. The database
// layer supplies an adapter over its connection; tests supply a fake.

#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace tessaly {

struct ConnectionError {
    qint32 Number = 0;
    QString Description;
    QString Source;
    qint32 HelpContext = 0;
    QString HelpFile;
};

class LUMORI_EXPORT IReportConnection {
public:
    virtual ~IReportConnection() = default;

    // The pending errors in collection order (the latest last).
    virtual QList<ConnectionError> Errors() const = 0;
    virtual void ClearErrors() = 0;
    // A dynamic property by name ("DBMS Name", "Provider Version", ...); raises when absent.
    virtual QVariant Property(const QString& name) const = 0;
    virtual QString Provider() const = 0;
    virtual QString ConnectionString() const = 0;
};

} // namespace tessaly
