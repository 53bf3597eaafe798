// The settings context's bridges to a record's fields, on a real album table.
#include "AlbumFixture.h"

#include "foundation/context/ContextCls.h"

using namespace albumtest;
using namespace database;

namespace {

// One row holding a column of each kind is opened keyset/optimistic, so ApplyToFieldsCollection
// can edit it and rs.Update can save it. The context reports to the recording services.
class FieldBridges : public AlbumFixture {
protected:
    void SetUp() override
    {
        AlbumFixture::SetUp();
        // dfltRows and dfltCols sit beside Rows, so the tests can see how the "dflt" prefix maps a
        // field name onto a bare setting name.
        album.Execute(QStringLiteral("CREATE TABLE Layouts (Id LONG, dfltRows LONG, dfltCols LONG, Rows LONG, "
                                     "Title TEXT(20), Landscape YESNO, Made DATETIME, Note TEXT(20), Scale DOUBLE)"));
        // Note is Null in this row, which lets the build test check that Null fields are not
        // stored.
        album.Execute(QStringLiteral("INSERT INTO Layouts VALUES (1, 3, 4, 5, 'Contact sheet', True, "
                                     "#7/4/2003 9:05:00 AM#, Null, 1.5)"));
        rs.Open(QStringLiteral("SELECT * FROM Layouts WHERE Id = 1"), album, adOpenKeyset, adLockOptimistic);
        context.SetApplicationContext(&services);
    }
    // Walks every value stored under tag/id with MoveFirst/Eof/MoveNext. A test can thereby check
    // that a name holds exactly one value, not merely that its first value matches.
    QStringList values(const QString& tag, const QString& id)
    {
        QStringList out;
        context.MoveFirst(tag, id);
        while (!context.Eof(tag, id)) {
            out.append(context.Read(tag, id).toString());
            context.MoveNext(tag, id);
        }
        return out;
    }
    Recordset rs;
    grenlow::ContextCls context;
};

} // namespace

TEST_F(FieldBridges, BuildFromFieldsTakesTheRecordAsTheTag)
{
    // An entry added beforehand shows that building replaces the whole tag rather than merging
    // into it.
    context.Add(QStringLiteral("Print"), QStringLiteral("Old"), QStringLiteral("gone"));
    Fields fields = rs.Fields();
    // The exclusion list is semicolon-delimited. Excluding Rows also drops dfltRows, so the prefix
    // is stripped before the check. Likewise dfltCols is stored as Cols with its single value 4.
    context.BuildFromFieldsCollection(QStringLiteral("Print"), fields, QStringLiteral("dflt"),
                                      QStringLiteral(";Rows;Id;"));
    EXPECT_FALSE(context.Exists(QStringLiteral("Print"), QStringLiteral("Old")));
    EXPECT_FALSE(context.Exists(QStringLiteral("Print"), QStringLiteral("Rows")));     // dfltRows and Rows excluded
    EXPECT_FALSE(context.Exists(QStringLiteral("Print"), QStringLiteral("dfltRows")));
    EXPECT_FALSE(context.Exists(QStringLiteral("Print"), QStringLiteral("Note")));     // Null
    EXPECT_EQ(values(QStringLiteral("Print"), QStringLiteral("Cols")), QStringList{QStringLiteral("4")});
    EXPECT_EQ(context.Value(QStringLiteral("Print"), QStringLiteral("Title")), QStringLiteral("Contact sheet"));
    EXPECT_EQ(context.Value(QStringLiteral("Print"), QStringLiteral("Landscape")), QStringLiteral("True"));
    EXPECT_EQ(context.Value(QStringLiteral("Print"), QStringLiteral("Scale")), QStringLiteral("1.5"));
    // Only checked for being non-empty, since the text form of the date is not fixed here.
    EXPECT_FALSE(context.Value(QStringLiteral("Print"), QStringLiteral("Made")).isEmpty());
    // A successful build makes no service calls at all.
    EXPECT_TRUE(services.calls.isEmpty());
}

TEST_F(FieldBridges, ApplyToFieldsWritesStoredValuesAndLeavesRefusedFieldsAlone)
{
    const QString tag = QStringLiteral("Print");
    // Both dfltCols and Cols are stored. The expected field value 8 shows that the full field name
    // is preferred over the stripped name.
    context.Add(tag, QStringLiteral("dfltCols"), QStringLiteral("8"));  // the full name wins
    context.Add(tag, QStringLiteral("Cols"), QStringLiteral("9"));
    // With no dfltRows entry, the stripped name Rows feeds dfltRows, and Rows itself matches
    // directly, so both fields get 6.
    context.Add(tag, QStringLiteral("Rows"), QStringLiteral("6"));      // dfltRows takes it, and so does Rows
    context.Add(tag, QStringLiteral("Landscape"), QStringLiteral("False"));
    context.Add(tag, QStringLiteral("Title"), QStringLiteral("Index prints"));
    context.Add(tag, QStringLiteral("Scale"), QStringLiteral("no number"));
    context.Add(tag, QStringLiteral("Made"), QStringLiteral("not a date"));
    Fields fields = rs.Fields();
    // Only the in-memory fields change here. Nothing reaches the table until the caller's
    // rs.Update.
    context.ApplyToFieldsCollection(tag, fields, QStringLiteral("dflt"));

    EXPECT_EQ(rs.Fields(QStringLiteral("dfltCols")).Value(), QVariant(8));
    EXPECT_EQ(rs.Fields(QStringLiteral("dfltRows")).Value(), QVariant(6));
    EXPECT_EQ(rs.Fields(QStringLiteral("Rows")).Value(), QVariant(6));
    EXPECT_EQ(rs.Fields(QStringLiteral("Landscape")).Value(), QVariant(false));
    EXPECT_EQ(rs.Fields(QStringLiteral("Title")).Value().toString(), QStringLiteral("Index prints"));
    EXPECT_EQ(rs.Fields(QStringLiteral("Id")).Value(), QVariant(1)); // nothing stored: unchanged
    // refused: the fields keep their values, one log line each, no message
    EXPECT_EQ(rs.Fields(QStringLiteral("Scale")).Value(), QVariant(1.5));
    EXPECT_EQ(rs.Fields(QStringLiteral("Made")).Value().toDateTime(), QDateTime(QDate(2003, 7, 4), QTime(9, 5)));
    // One line per refused field, in field order: Made precedes Scale in the table, so Made's line
    // comes first.
    ASSERT_EQ(services.logLines.size(), 2);
    // The log line names the tag/name pair, the error number and description, and ends with the
    // rejected text in parentheses.
    EXPECT_EQ(services.logLines[1],
              QStringLiteral("Grenlow/ContextCls/ApplyToFieldsCollection populate field: Scale with Print/Scale failed "
                             "with error: -2147217887 ")
                  + errorDescription(ErrMultipleStep) + QStringLiteral(" (not a number)"));
    EXPECT_TRUE(services.logLines[0].contains(QStringLiteral("populate field: Made with Print/Made")));
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")) + services.count(QStringLiteral("AppErrorLog")), 0);

    // the caller saves the record
    rs.Update();
    // A fresh query proves the written values were saved, and that Scale kept 1.5 after its
    // refused write.
    Recordset check = album.Execute(QStringLiteral("SELECT dfltCols, Landscape, Scale FROM Layouts"));
    EXPECT_EQ(check.Fields(0).Value(), QVariant(8));
    EXPECT_EQ(check.Fields(1).Value(), QVariant(false));
    EXPECT_EQ(check.Fields(2).Value(), QVariant(1.5));
}

TEST_F(FieldBridges, ATruthValueFieldReadsTheEnglishWords)
{
    context.Add(QStringLiteral("P"), QStringLiteral("Landscape"), QStringLiteral("true"));
    Fields fields = rs.Fields();
    // The field is set false first, so the lowercase "true" must actually turn it true. This call
    // passes no prefix argument.
    rs.Fields(QStringLiteral("Landscape")).setValue(false);
    context.ApplyToFieldsCollection(QStringLiteral("P"), fields);
    EXPECT_EQ(rs.Fields(QStringLiteral("Landscape")).Value(), QVariant(true));
}

TEST_F(FieldBridges, FailuresAreReportedAndWhatWasDoneStays)
{
    Fields fields = rs.Fields();
    // The collection is taken before closing, so both bridges run against fields of a closed
    // recordset.
    rs.Close();
    context.Add(QStringLiteral("Print"), QStringLiteral("Old"), QStringLiteral("x"));
    context.BuildFromFieldsCollection(QStringLiteral("Print"), fields);
    // Old is already gone even though reading the fields failed: the tag is cleared before the
    // fields are read.
    EXPECT_FALSE(context.Exists(QStringLiteral("Print"), QStringLiteral("Old")));
    ASSERT_EQ(services.count(QStringLiteral("AppErrorPreserve")), 1);
    // AppErrorPreserve receives the routine path, the "Initialize" sub-section and the error
    // number.
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).first().args.mid(0, 3),
              (QStringList{QStringLiteral("Grenlow/ContextCls/BuildFromFieldsCollection"), QStringLiteral("Initialize"),
                           QString::number(ErrObjectClosed)}));
    services.clear();
    // Applying to the same closed fields is reported under its own routine path. AppErrorLog's
    // first two arguments are "True" and "True".
    context.ApplyToFieldsCollection(QStringLiteral("Print"), fields);
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).first().args.first(),
              QStringLiteral("Grenlow/ContextCls/ApplyToFieldsCollection"));
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorLog")).first().args.mid(0, 2),
              (QStringList{QStringLiteral("True"), QStringLiteral("True")}));
}
