#pragma once
// Commands with parameters.
//
// A text command (adCmdText) is a statement in the Jet dialect whose parameters are
// bound, in the order appended, to its "?" markers. A stored procedure
// (adCmdStoredProc) is looked up by name among the album's procedures, which SQLite
// has none of: each is kept here as the query it stands for, its parameters bound by
// name ("@PicID"), and a parameter the procedure does not take is refused as the
// server refuses it (0x80040E14). Built in:
//     uspGetPicturesById (@PicID)   SELECT * FROM Pictures WHERE PicID = @PicID

#include "platform/automation/Export.h"
#include "platform/database/Ado.h"
#include "platform/database/Connection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

namespace database {

namespace detail {
struct CommandData;
struct ParameterData;
}
class Recordset;

class LUMORI_EXPORT Parameter {
public:
    Parameter();
    QString Name() const;
    void setName(const QString& name);
    qint32 Type() const;
    void setType(qint32 type);
    qint32 Direction() const;
    void setDirection(qint32 direction);
    qint32 Size() const;
    void setSize(qint32 size);
    QVariant Value() const;
    void setValue(const QVariant& value);

    explicit Parameter(std::shared_ptr<detail::ParameterData> d) : d_(std::move(d)) {}
    const std::shared_ptr<detail::ParameterData>& data() const { return d_; }

private:
    std::shared_ptr<detail::ParameterData> d_;
};

class LUMORI_EXPORT Parameters {
public:
    explicit Parameters(std::shared_ptr<detail::CommandData> d) : d_(std::move(d)) {}
    qint32 Count() const;
    Parameter Item(qint32 index) const;      // 3265 when absent
    Parameter Item(const QString& name) const; // 3265 when absent
    // 3001 for a parameter of a variable-length type without a size.
    void Append(const Parameter& p);
    void Delete(qint32 index);

private:
    std::shared_ptr<detail::CommandData> d_;
};

class LUMORI_EXPORT Command {
public:
    Command();
    static Command Nothing();
    bool isNothing() const { return !d_; }

    Connection ActiveConnection() const;
    void setActiveConnection(const Connection& connection);
    qint32 CommandType() const;
    void setCommandType(qint32 type);
    QString CommandText() const;
    void setCommandText(const QString& text);
    database::Parameters Parameters() const;

    Parameter CreateParameter(const QString& name = {}, qint32 type = adEmpty, qint32 direction = adParamInput,
                              qint32 size = 0, const QVariant& value = {}) const;

    // Runs the command: a query gives an open, forward-only, read-only record set.
    Recordset Execute(qint64* recordsAffected = nullptr);

    explicit Command(std::shared_ptr<detail::CommandData> d) : d_(std::move(d)) {}
    const std::shared_ptr<detail::CommandData>& data() const { return d_; }

private:
    std::shared_ptr<detail::CommandData> d_;
};

// Adds (or replaces) a procedure: sql is a query in the Jet dialect in which each
// parameter stands by its name ("@PicID"); parameters lists those names.
LUMORI_EXPORT void registerProcedure(const QString& name, const QString& sql, const QStringList& parameters);

} // namespace database
