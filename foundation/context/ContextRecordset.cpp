// Bridges between a settings context and the fields of a database record: a tag
// filled from a record, and a record's fields filled from a tag.

#include "foundation/context/ContextCls.h"

#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"
#include "platform/database/Recordset.h"

namespace grenlow {

void ContextCls::BuildFromFieldsCollection(const QString& TagName, database::Fields& rsFields, const QString& fldPrefix,
                                           const QString& ExcludeList)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/BuildFromFieldsCollection"));
    try {
        t.at(10);
        Remove(TagName);
        for (const database::Field fld : rsFields) {
            t.at(20);
            const QString name = fld.Name();
            const QString id = !fldPrefix.isEmpty() && name.startsWith(fldPrefix) ? name.mid(fldPrefix.size()) : name;
            t.at(30);
            if (ExcludeList.contains(u';' + id + u';'))
                continue;
            const QVariant value = fld.Value();
            if (database::isNull(value))
                continue;
            t.at(40);
            Add(TagName, id, value, 4, QString());
        }
    } catch (...) {
        report(t);
    }
}

void ContextCls::ApplyToFieldsCollection(const QString& TagName, database::Fields& rsFields, const QString& fldPrefix)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/ApplyToFieldsCollection"));
    try {
        t.at(10);
        for (database::Field fld : rsFields) {
            t.at(20);
            const QString name = fld.Name();
            QString id;
            MoveFirst(TagName, name);
            if (!Eof(TagName, name)) {
                id = name;
            } else if (!fldPrefix.isEmpty() && name.startsWith(fldPrefix)) {
                const QString shortId = name.mid(fldPrefix.size());
                MoveFirst(TagName, shortId);
                if (!Eof(TagName, shortId))
                    id = shortId;
            }
            if (id.isEmpty())
                continue; // nothing stored: the field keeps its value

            t.at(30);
            const QVariant stored = Read(TagName, id);
            try {
                if (fld.Type() == database::adBoolean)
                    fld.setValue(utilities::EnglishBooleanValue(stored));
                else
                    fld.setValue(stored.toString());
            } catch (...) {
                // The field keeps the value it had: no invented value goes into the
                // caller's record. The refusal is logged and the walk goes on.
                const automation::Error e = automation::currentException();
                automation::Err().clear();
                t.at(40);
                services().SessionLogAdd(QStringLiteral("Grenlow/ContextCls/ApplyToFieldsCollection populate field: ")
                                         + name + QStringLiteral(" with ") + TagName + u'/' + id
                                         + QStringLiteral(" failed with error: ") + QString::number(e.number) + u' '
                                         + e.description);
            }
        }
    } catch (...) {
        report(t);
    }
}

} // namespace grenlow
