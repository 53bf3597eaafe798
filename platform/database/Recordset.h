#pragma once
// Record sets over the album.
//
// A record set opened on a table (adCmdTable or adCmdTableDirect, or a source that
// names a table) or on a query of one table (SELECT ... FROM t [WHERE ...] [ORDER BY
// ...], no joins, groups or aggregates) knows the rows of that table it holds: their
// fields are read from the table each time (so a row deleted since shows itself:
// reading it raises 0x80040E23), and, unless opened read-only, they can be changed
// (write Value, then Update; moving to another row updates too), added and deleted.
// A record set on any other query holds a copy of its rows and is read-only.
//
// A row of a table is known by its address: the row id, under the first of its names
// (_rowid_, rowid, oid) that no column of the table takes, or the table's INTEGER
// PRIMARY KEY when columns take all three; for a table without row ids, the columns of
// its primary key. Update and Delete change that one row. Opening a table whose rows
// have no such address raises 0x80004005 naming the table (a query of it holds a copy).
// A view opened as a table holds a copy of its rows and is read-only.
//
// A record set on a table reads its rows as they are asked for, whatever the table's
// size: it keeps only the current row's key (the values of the index's columns, then
// the row's address), a move looks up the neighbouring key in the index's order, RecordCount
// and AbsolutePosition are counted by the database when asked, and opening it or
// reading its Fields' names and types reads no row. Rows that others add or delete
// meanwhile show or are passed over as it moves (the current row stays current and
// reads as deleted); a row added or edited through it takes its place in the index's
// order and stays current. A record set on a query of one table holds the row ids the
// query gave when it ran.
//
// Position: before the first row (Bof), on a row, or after the last (Eof); an empty
// record set is at both. Reading a field without a current row raises 3021; any
// operation on a closed record set 3704.
//
// Seek works on a table opened with adCmdTableDirect, on the index named by Index
// (an index of the table, or "PrimaryKey" for the table's primary key); setting Index
// orders the rows by that index. Find takes a criterion of one column:
//     [Column] = 'text' | number | #date#     (also <>, <, >, <=, >=, LIKE)
// and compares as the database does (texts without regard to letter case); the value
// is bound as a parameter, never written into a statement.

#include "platform/automation/Export.h"
#include "platform/database/Ado.h"
#include "platform/database/Connection.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace database {

namespace detail {
struct RecordsetData;
}
class Command;
class Recordset;

class LUMORI_EXPORT Field {
public:
    Field(std::shared_ptr<detail::RecordsetData> d, qint32 index) : d_(std::move(d)), i_(index) {}

    QString Name() const;
    qint32 Type() const;
    qint32 DefinedSize() const;
    // The length of the current value (characters for text, bytes otherwise).
    qint32 ActualSize() const;
    // True when the column accepts Null.
    bool Nullable() const;
    // The current row's value (Null for NULL). Raises 3021 without a current row,
    // 0x80040E23 when the row was deleted.
    QVariant Value() const;
    // Changes the value in the current row's edit (Update writes it). Raises
    // 0x80040E21 when the value cannot become the field's type or is too long (the
    // field keeps its value), 3251 on a read-only record set.
    void setValue(const QVariant& value);
    // The value as read before this edit.
    QVariant OriginalValue() const;

private:
    std::shared_ptr<detail::RecordsetData> d_;
    qint32 i_;
};

class LUMORI_EXPORT Fields {
public:
    explicit Fields(std::shared_ptr<detail::RecordsetData> d) : d_(std::move(d)) {}
    qint32 Count() const;
    // By position (0-based) or by name without regard to letter case; 3265 when absent.
    Field Item(qint32 index) const;
    Field Item(const QString& name) const;
    Field operator[](qint32 index) const { return Item(index); }
    Field operator[](const QString& name) const { return Item(name); }

    class const_iterator {
    public:
        const_iterator(const Fields* f, qint32 i) : f_(f), i_(i) {}
        Field operator*() const { return f_->Item(i_); }
        const_iterator& operator++() { ++i_; return *this; }
        bool operator!=(const const_iterator& o) const { return i_ != o.i_; }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
    private:
        const Fields* f_;
        qint32 i_;
    };
    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, Count()); }

private:
    std::shared_ptr<detail::RecordsetData> d_;
};

class LUMORI_EXPORT Recordset {
public:
    Recordset();
    static Recordset Nothing();
    bool isNothing() const { return !d_; }

    // Opens on a table, a statement (Jet dialect; parameters bound to "?") or a
    // command. With adCmdUnspecified a source that starts with a statement's word
    // (SELECT, WITH, ...) is a statement, anything else a table. A statement that
    // returns no rows runs and leaves the record set closed.
    void Open(const QString& source, const Connection& connection, qint32 cursorType = adOpenForwardOnly,
              qint32 lockType = adLockReadOnly, qint32 options = adCmdUnspecified,
              const QVariantList& parameters = {});
    void Open(const Command& command, qint32 cursorType = adOpenForwardOnly, qint32 lockType = adLockReadOnly,
              qint32 options = adOptionUnspecified);
    // Opens again as it was last opened (source, connection, cursor, lock, Index).
    void Open();
    // 3219 while an edit is pending (Update or CancelUpdate it first).
    void Close();
    qint32 State() const;

    Connection ActiveConnection() const;
    // The command the record set was opened from (for a table or a statement, one
    // made for it, whose CommandText is the source). 3704 when closed.
    Command ActiveCommand() const;
    QString Source() const;
    qint32 CursorType() const;
    qint32 LockType() const;

    bool Bof() const;
    bool Eof() const;
    void MoveFirst(); // 3021 when empty
    void MoveLast();  // 3021 when empty
    void MoveNext();  // 3021 at Eof
    void MovePrevious(); // 3021 at Bof; 3219 forward-only
    // Rows held (-1 for a forward-only record set).
    qint32 RecordCount() const;
    // 1-based position of the current row; -1 before, -3 after, -2 unknown.
    qint32 AbsolutePosition() const;

    database::Fields Fields() const;
    Field Fields(const QString& name) const;
    Field Fields(qint32 index) const;

    bool Supports(qint32 option) const;

    QString Index() const;
    // 3265 when the table has no such index; 3251 for a record set not opened on a
    // table.
    void setIndex(const QString& index);
    // Makes the row found the current one, or moves to Eof. 3251 without Index;
    // 0x80040E21 when a key cannot become its column's type or more keys are given
    // than the index has columns.
    void Seek(const QVariantList& keyValues, qint32 seekOption = adSeekFirstEQ);
    void Seek(const QVariant& keyValue, qint32 seekOption = adSeekFirstEQ) { Seek(QVariantList{keyValue}, seekOption); }
    // Searches from the current row (after skipRecords) in the direction given;
    // ends at Eof (forward) or Bof (backward) when nothing matches. 3001 for a
    // criterion that is not of the form above; 3021 without a current row;
    // 0x80040E23 when the current row was deleted; 5 for the skip -2147483648, which
    // has no opposite in 32 bits (any other skip that leads beyond the rows finds nothing).
    void Find(const QString& criteria, qint32 skipRecords = 0, qint32 searchDirection = adSearchForward);
    // Runs the source again and moves to the first row.
    void Requery(qint32 options = adOptionUnspecified);

    qint32 EditMode() const;
    void AddNew();
    // Writes the pending edit. 3021 without a current row, 0x80040E23 when the row
    // was deleted meanwhile; the engine's refusals as they come (0x80004005 ...).
    void Update();
    void CancelUpdate();
    // Deletes the current row; it stays current (reading it raises 0x80040E23).
    void Delete();

    bool operator==(const Recordset& o) const { return d_ == o.d_; }

    const std::shared_ptr<detail::RecordsetData>& data() const { return d_; }
    explicit Recordset(std::shared_ptr<detail::RecordsetData> d) : d_(std::move(d)) {}

private:
    std::shared_ptr<detail::RecordsetData> d_;
};

} // namespace database
