#pragma once
// The error protocol and the system report read the host's album connection through an
// interface of their own (its pending errors, which the report lists and clears, a few
// properties by name, the provider and the connection string). This adapter gives a
// Connection that shape without this layer knowing the interface:
//
//     auto c = std::make_shared<database::ReportAdapter<tessaly::IReportConnection,
//                                                       tessaly::ConnectionError>>(album);
//     fundamentals.ADODBconnection(c);
//
// Interface must declare the five members overridden below; ErrorRecord must have
// the fields Number, Description, Source, HelpContext and HelpFile.

#include "platform/database/Connection.h"

#include <QList>

namespace database {

template <class Interface, class ErrorRecord>
class ReportAdapter : public Interface {
public:
    explicit ReportAdapter(Connection connection) : c_(std::move(connection)) {}

    QList<ErrorRecord> Errors() const override
    {
        QList<ErrorRecord> out;
        for (const ErrorItem& e : c_.Errors().items()) {
            ErrorRecord r;
            r.Number = e.Number;
            r.Description = e.Description;
            r.Source = e.Source;
            r.HelpContext = e.HelpContext;
            r.HelpFile = e.HelpFile;
            out.append(r);
        }
        return out;
    }
    void ClearErrors() override { c_.Errors().Clear(); }
    QVariant Property(const QString& name) const override { return c_.Properties(name); }
    QString Provider() const override { return c_.Provider(); }
    QString ConnectionString() const override { return c_.ConnectionString(); }

    const Connection& connection() const { return c_; }

private:
    Connection c_;
};

} // namespace database
