// The settings context store: MRU rules of Add, reading, removing, Verify, cursors,
// cloning and copying.

#include "foundation/context/ContextCls.h"
#include "platform/automation/Object.h"
#include "tests/foundation/contextcls/ContextTestSupport.h"

#include <gtest/gtest.h>

using grenlow::ContextCls;
using grenlow::ContextItem;
using contexttest::FakeServices;
using contexttest::Row;
using contexttest::rows;

namespace {

// Collects each item's Key in stored list order, so tests can see which key number every Add or
// CloneAdd handed out and whether numbers are ever reused.
QStringList keys(const ContextCls& c)
{
    QStringList out;
    for (const ContextItem& i : c.items())
        out.append(i.Key);
    return out;
}

// Gives every test a fresh context wired to FakeServices, so refusals, errors and log lines are
// recorded by the fake instead of raised; the name "Ctx" appears in the lines Verify and MoveFirst
// log.
class Store : public ::testing::Test {
protected:
    void SetUp() override
    {
        ctx.SetApplicationContext(&fake);
        ctx.name("Ctx");
    }
    FakeServices fake;
    ContextCls ctx;
};

} // namespace

// Each Add puts the new item at the front of the list and raises the instance numbers of the older
// values, so the newest value is always instance 1.
TEST_F(Store, AddKeepsNewestFirstWithinMaxCount)
{
    for (const char* v : {"a", "b", "c", "d", "e"})
        ctx.Add("T", "I", v);
    // With the default limit four values are kept: the fifth Add pushed "a" past instance 4 and it
    // was dropped.
    EXPECT_EQ(rows(ctx), (QList<Row>{{"T", "I", 1, "e"}, {"T", "I", 2, "d"}, {"T", "I", 3, "c"}, {"T", "I", 4, "b"}}));
    // Key numbers are never reused: "e" came from the fifth Add and got A5, and A1 left together
    // with "a".
    EXPECT_EQ(keys(ctx), (QStringList{"A5", "A4", "A3", "A2"}));
    EXPECT_TRUE(ctx.changed());
    EXPECT_EQ(ctx.Count("T", "I"), 5); // the next free instance number
    // A pair with no values counts 0, not 1.
    EXPECT_EQ(ctx.Count("T", "none"), 0);
    EXPECT_TRUE(fake.errors().isEmpty());
}

// A limit below two keeps only the value being added; the loop checks 1, 0 and a negative limit
// alike.
TEST_F(Store, AddMaxCountOneOrLessLeavesOnlyTheNewValue)
{
    for (qint16 max : {qint16(1), qint16(0), qint16(-3)}) {
        // Clearing between rounds makes every limit start from the same two stored values.
        ctx.Clear();
        ctx.Add("T", "I", "a");
        ctx.Add("T", "I", "b");
        ctx.Add("T", "I", "c", max);
        EXPECT_EQ(rows(ctx), (QList<Row>{{"T", "I", 1, "c"}})) << max;
    }
}

// Equal values are not merged, and only the items of the pair being added are renumbered.
TEST_F(Store, AddDoesNotDeduplicateAndLeavesOtherPairsAlone)
{
    ctx.Add("T", "I", "x");
    ctx.Add("U", "I", "other");
    ctx.Add("T", "I", "y");
    ctx.Add("T", "I", "x");
    // New items go to the front and older ones keep their places, so U, added second, now sits
    // between the T values: the last x is 1, y became 2 and the first x became 3.
    EXPECT_EQ(rows(ctx), (QList<Row>{{"T", "I", 1, "x"}, {"T", "I", 2, "y"}, {"U", "I", 1, "other"}, {"T", "I", 3, "x"}}));
}

// Every refused name leaves the items empty, shows one box and records one error with the same
// text, yet still marks the context changed.
TEST_F(Store, AddRefusesIllegalAndUnsafeNames)
{
    struct Case {
        QString tag, id;
    } cases[] = {
        {"context", "i"}, {"", "i"}, {"T", ""},
        // names the file could not give back as they are: the root's name in any letter
        // case is no item of the file
        {"Context", "i"}, {"CONTEXT", "i"}, {"a b", "i"}, {"a>b", "i"}, {"line\r\nbreak", "i"}, {"x</context", "i"}, {"T", " lead"},
    };
    for (const Case& c : cases) {
        // A new context per case, so items() and changed() show the effect of this single Add
        // only.
        ContextCls fresh;
        fresh.SetApplicationContext(&fake);
        // Reset so the box and error counts below belong to this Add alone.
        fake.reset();
        fresh.Add(c.tag, c.id, "v");
        EXPECT_TRUE(fresh.items().isEmpty()) << c.tag.toStdString() << "/" << c.id.toStdString();
        EXPECT_TRUE(fresh.changed());
        ASSERT_EQ(fake.boxes().size(), 1);
        EXPECT_EQ(fake.boxes()[0].prompt, "Attempt to make illegal context param.\r\n\r\nTAG, ID values are: " + c.tag
                                            + ", " + c.id);
        EXPECT_EQ(fake.boxes()[0].buttons, 0);
        EXPECT_EQ(fake.boxes()[0].title, "");
        ASSERT_EQ(fake.errors().size(), 1);
        EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/Add");
        EXPECT_EQ(fake.errors()[0].section, "Initialize");
        EXPECT_EQ(fake.errors()[0].number, 60011);
        EXPECT_EQ(fake.errors()[0].description, "Attempt to make illegal context param.");
        EXPECT_TRUE(fake.errors()[0].putMessage && fake.errors()[0].informative);
        // CloneAdd tests neither: it stores what it is given.
        fake.reset();
        fresh.CloneAdd(c.tag, c.id, "v", 1);
        ASSERT_EQ(fresh.items().size(), 1);
        EXPECT_EQ(fresh.items()[0].Tag, c.tag);
        EXPECT_EQ(fresh.items()[0].Id, c.id);
        EXPECT_TRUE(fake.errors().isEmpty() && fake.boxes().isEmpty());
    }
    // Blanks inside an id are fine, and so are names the file gives back as they are:
    // the writer escapes Ids and writes Tags as they stand.
    ctx.Add("Contexts", "my id", "v");
    EXPECT_EQ(ctx.items().size(), 1);
    const Case accepted[] = {
        {"a<b", "i"}, {"T\tX", "i"}, {QString::fromUtf8("no\u00a0break"), "i"}, {"T", "x\"y"}, {"T", "a<b"},
        {"T", "a>b"}, {"T", "line\r\nbreak"}, {"T", "tab\tid"},
    };
    for (const Case& c : accepted) {
        fake.reset();
        ctx.Add(c.tag, c.id, "v");
        // CloneAdd at instance 2 sits beside Add's instance 1, so Value must read "v" and Item at
        // 2 must read "w" for the name to count as kept intact both ways.
        ctx.CloneAdd(c.tag, c.id, "w", 2);
        EXPECT_EQ(ctx.Value(c.tag, c.id), "v") << c.tag.toStdString() << "/" << c.id.toStdString();
        EXPECT_EQ(ctx.Item(c.tag, c.id, 2).toString(), "w");
        EXPECT_TRUE(fake.errors().isEmpty() && fake.boxes().isEmpty());
    }
}

// Null and invalid values become empty text, booleans and the strings "true" or "false" in any
// case become "True" or "False", numbers become their text, and other strings such as "yes" or "1"
// stay as given.
TEST_F(Store, AddStoresValuesAsText)
{
    struct Case {
        QVariant in;
        QString stored;
    } cases[] = {
        {QVariant::fromValue(nullptr), ""}, {QVariant(), ""}, {true, "True"}, {false, "False"},
        {QString("true"), "True"}, {QString("FALSE"), "False"}, {5, "5"}, {2.5, "2.5"},
        {QString("yes"), "yes"}, {QString("1"), "1"},
    };
    for (const Case& c : cases) {
        // A limit of 1 replaces the earlier value, so Value shows only what this Add stored.
        ctx.Add("T", "I", c.in, 1);
        EXPECT_EQ(ctx.Value("T", "I"), c.stored) << c.in.toString().toStdString();
    }
}

// A list has no text form: Add reports error 13 through the services and the fresh context stays
// unchanged.
TEST_F(Store, AddOfAValueWithoutTextFormChangesNothing)
{
    ctx.Add("T", "I", "a");
    ContextCls fresh;
    fresh.SetApplicationContext(&fake);
    fresh.Add("T", "I", QVariantList{1, 2});
    EXPECT_FALSE(fresh.changed());
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].number, 13);
}

// The last argument "'S" links the values of L/Names to Ids under tag S: a value dropped from
// L/Names takes the S item with that Id along.
TEST_F(Store, LinkedTagsLoseTheItemsOfDroppedValues)
{
    ctx.Add("S", "q", "1");
    ctx.Add("S", "p", "2");
    ctx.Add("L", "Names", "q");
    ctx.Add("L", "Names", "p");
    // L/Names holds p(1) and q(2); adding r with limit 2 drops q, so S/q goes while S/p stays.
    ctx.Add("L", "Names", "r", 2, "'S");
    EXPECT_EQ(rows(ctx), (QList<Row>{{"L", "Names", 1, "r"}, {"L", "Names", 2, "p"}, {"S", "p", 1, "2"}}));

    // Without an apostrophe nothing is linked; the new item is never removed.
    ContextCls c2;
    c2.SetApplicationContext(&fake);
    c2.Add("S", "q", "1");
    c2.Add("L", "Names", "q");
    c2.Add("L", "Names", "r", 1, "S");
    // Left are L/Names r and S/q: dropping "q" did not touch S/q.
    EXPECT_EQ(c2.items().size(), 2);
    c2.Clear();
    c2.Add("S", "q", "q");
    c2.Add("S", "q", "z");
    // This link still names S, so the dropped "z" and "q" point at S/z and S/q; S/q is the pair
    // being added, and only its new value "w" remains.
    c2.Add("S", "q", "w", 1, "x' S ' ");
    EXPECT_EQ(rows(c2), (QList<Row>{{"S", "q", 1, "w"}}));
}

TEST_F(Store, ValueGetAndLet)
{
    // A missing pair reads as empty text.
    EXPECT_EQ(ctx.Value("T", "I"), "");
    EXPECT_FALSE(ctx.Exists("T", "I"));
    ctx.Add("T", "I", "a");
    ctx.Add("T", "I", "b");
    EXPECT_EQ(ctx.Value("T", "I"), "b");
    // The setter form replaces every value of the pair with one instance 1 and stores the number
    // as text.
    ctx.Value("T", "I", 42);
    EXPECT_EQ(rows(ctx), (QList<Row>{{"T", "I", 1, "42"}}));
    EXPECT_TRUE(ctx.Exists("T", "I"));
}

TEST_F(Store, RemoveByTagIdAndValue)
{
    auto fill = [&] {
        ctx.Clear();
        for (const char* v : {"c", "b", "a"})
            ctx.Add("T", "I", v);
        ctx.Add("T", "J", "j");
        ctx.Add("U", "I", "u");
    };
    fill();
    // A tag alone removes the items of every Id under it.
    ctx.Remove("T");
    EXPECT_EQ(rows(ctx), (QList<Row>{{"U", "I", 1, "u"}}));

    fill();
    ctx.Remove("T", std::nullopt, QVariant("b")); // without an Id the value is not looked at
    EXPECT_EQ(rows(ctx), (QList<Row>{{"U", "I", 1, "u"}}));

    fill();
    // fill leaves [u, j, a(1), b(2), c(3)] since each Add goes to the front; with both Id and
    // value only b goes, and a and c keep their numbers, leaving a gap at 2.
    ctx.Remove("T", QVariant("I"), QVariant("b"));
    EXPECT_EQ(rows(ctx), (QList<Row>{{"U", "I", 1, "u"}, {"T", "J", 1, "j"}, {"T", "I", 1, "a"}, {"T", "I", 3, "c"}}));

    fill();
    // An Id without a value removes all three T/I values, leaving T/J and U/I.
    ctx.Remove("T", QVariant("I"));
    EXPECT_EQ(ctx.items().size(), 2);
}

// Clear on an unchanged context leaves changed false; after an Add it stays true, and Clear does
// not reset the key counter, so the next Add gets A2.
TEST_F(Store, ClearKeepsKeyNumberingAndChangedFlag)
{
    ContextCls c;
    c.SetApplicationContext(&fake);
    c.Clear();
    EXPECT_FALSE(c.changed());
    c.Add("T", "I", "a");
    c.Clear();
    EXPECT_TRUE(c.changed());
    EXPECT_TRUE(c.items().isEmpty());
    c.Add("T", "I", "b");
    EXPECT_EQ(keys(c), QStringList{"A2"});
}

// A boolean default accepts only "True" or "False", a numeric default accepts numeric text, a text
// default repairs only a blank value and a blank default accepts anything; a missing pair gets the
// default. Each repair writes one log line with the context's name, tag and Id.
TEST_F(Store, VerifyRepairsByTheKindOfTheDefault)
{
    struct Case {
        QVariant stored; // invalid: missing
        QVariant def;
        QString after;
        QString logged; // "" when nothing is logged
    } cases[] = {
        {QString("yes"), true, "True", "Grenlow/ContextCls/Verify Ctx non-boolean tag [T,I] Value 'yes' reset to 'True'"},
        {QString("TRUE"), true, "True", "Grenlow/ContextCls/Verify Ctx non-english-boolean tag [T,I] Value 'TRUE' reset to 'True'"},
        {QString("1"), true, "True", "Grenlow/ContextCls/Verify Ctx non-boolean tag [T,I] Value '1' reset to 'True'"},
        {QString("False"), true, "False", ""},
        {QString("abc"), 5, "5", "Grenlow/ContextCls/Verify Ctx non-numeric tag [T,I] Value 'abc' reset to '5'"},
        {QString("7"), 5, "7", ""},
        {QString(""), QString("Left"), "Left", "Grenlow/ContextCls/Verify Ctx non-blank tag [T,I] Value '' reset to 'Left'"},
        {QString("Right"), QString("Left"), "Right", ""},
        {QString("Right"), QString(""), "Right", ""},
        {QVariant(), false, "False", "Grenlow/ContextCls/Verify Ctx missing tag [T,I] set to 'False'"},
        {QVariant(), QString("7"), "7", "Grenlow/ContextCls/Verify Ctx missing tag [T,I] set to '7'"},
    };
    for (const Case& c : cases) {
        ContextCls v;
        v.SetApplicationContext(&fake);
        v.name("Ctx");
        fake.reset();
        // CloneAdd stores the text raw; Add would already turn "TRUE" into "True" and hide the
        // case Verify must see.
        if (c.stored.isValid())
            v.CloneAdd("T", "I", c.stored.toString(), 1);
        v.Verify("T", "I", c.def);
        EXPECT_EQ(v.Value("T", "I"), c.after) << c.stored.toString().toStdString();
        EXPECT_EQ(fake.logs(), c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
        // CloneAdd leaves changed false, so changed now shows whether Verify repaired anything.
        EXPECT_EQ(v.changed(), !c.logged.isEmpty());
        EXPECT_TRUE(fake.errors().isEmpty());
    }
}

// For this Id both the old and the new value are logged as asterisks; only an empty old value
// still shows as ''.
TEST_F(Store, VerifyMasksTheValuesOfSecretIds)
{
    struct Case {
        QVariant stored; // invalid: missing
        QVariant def;
        QString logged;
    } cases[] = {
        {QString("hunter2"), 5, "Grenlow/ContextCls/Verify Ctx non-numeric tag [Mail,SmtpPassword] Value '********' reset to '********'"},
        {QString(""), QString("s3cret"), "Grenlow/ContextCls/Verify Ctx non-blank tag [Mail,SmtpPassword] Value '' reset to '********'"},
        {QVariant(), QString("s3cret"), "Grenlow/ContextCls/Verify Ctx missing tag [Mail,SmtpPassword] set to '********'"},
        {QString("hunter2"), true, "Grenlow/ContextCls/Verify Ctx non-boolean tag [Mail,SmtpPassword] Value '********' reset to '********'"},
    };
    for (const Case& c : cases) {
        ContextCls v;
        v.SetApplicationContext(&fake);
        v.name("Ctx");
        fake.reset();
        if (c.stored.isValid())
            v.CloneAdd("Mail", "SmtpPassword", c.stored.toString(), 1);
        v.Verify("Mail", "SmtpPassword", c.def);
        EXPECT_EQ(fake.logs(), QStringList{c.logged});
    }
}

TEST_F(Store, VerifyLeavesOnlyTheRepairedValue)
{
    ctx.Add("T", "I", "x");
    ctx.Add("T", "I", "y");
    // Both stored values fail the numeric check; they are replaced by a single instance 1 holding
    // the default.
    ctx.Verify("T", "I", 3);
    EXPECT_EQ(rows(ctx), (QList<Row>{{"T", "I", 1, "3"}}));
}

// With no services object there is nothing to record a report: Add throws an error numbered 91
// instead of the refusal's 60011, and the context stays usable afterwards.
TEST_F(Store, WithoutServicesTheReportReachesTheCaller)
{
    ContextCls c;
    try {
        c.Add("context", "x", "v");
        FAIL() << "no error";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, 91);
    }
    EXPECT_THROW(c.Verify("T", "I", true), automation::Error); // its log line fails
    c.Add("T", "I", "fine");
    EXPECT_EQ(c.Value("T", "I"), "fine");
}

// The ProgId creates a ContextCls with nothing changed and no save location.
TEST(ContextClass, CreatedByProgId)
{
    auto obj = automation::createObject("Grenlow.ContextCls");
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->typeName(), "ContextCls");
    auto ctx = std::dynamic_pointer_cast<ContextCls>(obj);
    ASSERT_TRUE(ctx);
    EXPECT_FALSE(ctx->changed());
    EXPECT_TRUE(ctx->SaveLocation().isEmpty());
}

// ---------------------------------------------------------------------------------
// Cursors

TEST_F(Store, WalkOverNothing)
{
    // A cursor over a pair with no values starts at the end, and Read then gives a null variant.
    ctx.MoveFirst("T", "I");
    EXPECT_TRUE(ctx.Eof("T", "I"));
    EXPECT_TRUE(ctx.Read("T", "I").isNull());
}

TEST_F(Store, WalkReadsInOrderAndStopsPastTheEnd)
{
    for (const char* v : {"c", "b", "a"})
        ctx.Add("T", "I", v);
    ctx.Add("X", "Y", "other");
    // Read and Eof without MoveFirst start at the beginning; MoveNext on a new cursor lands on the first.
    EXPECT_EQ(ctx.Read("T", "I").toString(), "a");
    // c2's values carry instances 1 and 2 from CloneAdd, so the first MoveNext must read instance
    // 1 rather than skip it.
    ContextCls c2;
    c2.SetApplicationContext(&fake);
    c2.CloneAdd("T", "I", "first", 1);
    c2.CloneAdd("T", "I", "second", 2);
    c2.MoveNext("T", "I");
    EXPECT_EQ(c2.Read("T", "I").toString(), "first");

    QStringList seen;
    // The walk follows instance numbers 1, 2, 3, and Read does not advance the cursor.
    ctx.MoveFirst("T", "I");
    while (!ctx.Eof("T", "I")) {
        seen << ctx.Read("T", "I").toString();
        EXPECT_EQ(ctx.Read("T", "I").toString(), seen.last());
        ctx.MoveNext("T", "I");
    }
    EXPECT_EQ(seen, (QStringList{"a", "b", "c"}));
    // Past the end Read is null, and a further MoveNext stays at the end.
    EXPECT_TRUE(ctx.Read("T", "I").isNull());
    ctx.MoveNext("T", "I");
    EXPECT_TRUE(ctx.Eof("T", "I"));
    // Instance 1 exists here, so MoveFirst logs nothing.
    EXPECT_TRUE(fake.logs().isEmpty());
}

// Each Tag and Id pair keeps its own cursor, so four cursors can walk four parallel columns row by
// row.
TEST_F(Store, TextSelectionRowsWalkedInStep)
{
    const QStringList ids{"ShowTextDesc", "ShowTextInd", "ShowTextPrefix", "ShowTextSep"};
    // Rows are added from 3 down to 1 with limit 10, so row k ends up as instance k of every Id.
    for (int row = 3; row >= 1; --row)
        for (const QString& id : ids)
            ctx.Add("Caption", id, id + QString::number(row), 10);
    for (const QString& id : ids)
        ctx.MoveFirst("Caption", id);
    for (int row = 1; row <= 3; ++row) {
        for (const QString& id : ids) {
            ASSERT_FALSE(ctx.Eof("Caption", id));
            EXPECT_EQ(ctx.Read("Caption", id).toString(), id + QString::number(row));
            ctx.MoveNext("Caption", id);
        }
    }
    for (const QString& id : ids)
        EXPECT_TRUE(ctx.Eof("Caption", id));
}

// With "a", instance 1, removed the pair starts at 2; MoveFirst logs this but still lands on the
// lowest instance.
TEST_F(Store, MoveFirstLogsAMissingInstanceOne)
{
    for (const char* v : {"c", "b", "a"})
        ctx.Add("T", "I", v);
    ctx.Remove("T", QVariant("I"), QVariant("a"));
    ctx.MoveFirst("T", "I");
    EXPECT_EQ(fake.logs(),
              QStringList{"Grenlow/ContextCls/MoveFirst MoveFirst (Ctx) instance not 1 : Tag: T Id: I Instance: 2"});
    EXPECT_EQ(ctx.Read("T", "I").toString(), "b");
}

TEST_F(Store, ItemByInstance)
{
    for (const char* v : {"d", "c", "b", "a"})
        ctx.Add("T", "I", v);
    // An absent instance gives null and leaves the cursor at the end.
    EXPECT_TRUE(ctx.Item("T", "I", 9).isNull());
    EXPECT_TRUE(ctx.Eof("T", "I"));
    // Item also moves the cursor to the instance asked for, so the following MoveNext reads
    // instance 3.
    EXPECT_EQ(ctx.Item("T", "I", 2).toString(), "b");
    ctx.MoveNext("T", "I");
    EXPECT_EQ(ctx.Read("T", "I").toString(), "c");
}

// The cursor remembers an instance number, not an item.
TEST_F(Store, CursorsKeepTheirPositionsWhenItemsMove)
{
    for (const char* v : {"c", "b", "a"})
        ctx.Add("T", "I", v);
    ctx.MoveFirst("T", "I");
    ctx.MoveNext("T", "I");
    EXPECT_EQ(ctx.Read("T", "I").toString(), "b");
    // The new "z" takes instance 1 and pushes a to 2 and b to 3; the cursor, still at 2, now reads
    // "a".
    ctx.Add("T", "I", "z", 10);
    EXPECT_EQ(ctx.Read("T", "I").toString(), "a"); // the value before the current one
}

// Count and Exists put the cursor back on instance 1, whatever position the walk had reached.
TEST_F(Store, ValueExistsAndCountRestartAWalk)
{
    for (const char* v : {"c", "b", "a"})
        ctx.Add("T", "I", v);
    ctx.MoveFirst("T", "I");
    ctx.MoveNext("T", "I");
    ctx.MoveNext("T", "I");
    EXPECT_EQ(ctx.Read("T", "I").toString(), "c");
    ctx.Count("T", "I");
    EXPECT_EQ(ctx.Read("T", "I").toString(), "a");
    ctx.MoveNext("T", "I");
    ctx.Exists("T", "I");
    EXPECT_EQ(ctx.Read("T", "I").toString(), "a");
}

// Cursor keys join Tag and Id with an underscore, so a_b/c and a/b_c share one cursor and moving
// one moves the other.
TEST_F(Store, JoinedCursorKeysAreShared)
{
    ctx.CloneAdd("a_b", "c", "1", 1);
    ctx.CloneAdd("a", "b_c", "2", 1);
    ctx.CloneAdd("a_b", "c", "3", 2);
    ctx.MoveFirst("a_b", "c");
    ctx.MoveNext("a_b", "c"); // position 3
    // a/b_c has only instance 1, so the shared cursor is past its end.
    EXPECT_TRUE(ctx.Eof("a", "b_c"));
}

// ---------------------------------------------------------------------------------
// Cloning and copying

TEST_F(Store, CloneIntoNothingCreatesAContext)
{
    // Here "b" gets A1, "a" A2 at the front, and the item with an empty Id at instance 5 gets A3.
    ctx.Add("T", "I", "b");
    ctx.Add("T", "I", "a");
    ctx.CloneAdd("U", "", "gap", 5);
    std::shared_ptr<ContextCls> other;
    // Cloning into an empty pointer creates a context with the same rows in the same order and
    // instances, keys numbered again from A1 in list order, nothing changed and no services.
    ctx.Clone(other);
    ASSERT_TRUE(other);
    EXPECT_EQ(rows(*other), rows(ctx));
    EXPECT_EQ(keys(*other), (QStringList{"A1", "A2", "A3"}));
    EXPECT_FALSE(other->changed());
    EXPECT_EQ(other->applicationContext(), nullptr);
}

// Cloning into an existing context swaps its items but keeps its name, services, changed flag and
// its own key counter.
TEST_F(Store, CloneIntoAContextReplacesItsItemsOnly)
{
    auto other = std::make_shared<ContextCls>();
    FakeServices otherFake;
    other->SetApplicationContext(&otherFake);
    other->name("Other");
    other->Add("Old", "I", "x");
    other->Save(QString()); // fails: no file name; changed stays
    ctx.Add("T", "I", "a");
    ctx.Clone(other);
    EXPECT_EQ(rows(*other), rows(ctx));
    // The target's "Old" item used A1, so the copied item gets A2 from the target's counter.
    EXPECT_EQ(keys(*other), QStringList{"A2"});
    EXPECT_EQ(other->name(), "Other");
    EXPECT_TRUE(other->changed());
}

// Copy replaces the target's items of one tag with the source's, appended after the items it keeps
// and carrying their instance numbers, gaps included.
TEST_F(Store, CopyReplacesOneTag)
{
    ContextCls other;
    FakeServices otherFake;
    other.SetApplicationContext(&otherFake);
    other.CloneAdd("P", "I", "old", 1);
    other.CloneAdd("Q", "I", "keep", 1);
    ctx.CloneAdd("P", "I", "new1", 1);
    ctx.CloneAdd("X", "I", "skip", 1);
    ctx.CloneAdd("P", "I", "new3", 3);
    ctx.Copy(&other, "P");
    EXPECT_EQ(rows(other), (QList<Row>{{"Q", "I", 1, "keep"}, {"P", "I", 1, "new1"}, {"P", "I", 3, "new3"}}));
    EXPECT_TRUE(other.changed());

    ContextCls empty;
    empty.SetApplicationContext(&otherFake);
    // Copying a tag the source lacks still marks the target changed.
    ctx.Copy(&empty, "Missing");
    EXPECT_TRUE(empty.items().isEmpty());
    EXPECT_TRUE(empty.changed());

    // A null target is reported through the source's services.
    ctx.Copy(nullptr, "P");
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/Copy");
    EXPECT_EQ(fake.errors()[0].number, 91);
}

// CloneAdd stores duplicates, empty names, instance 0 and the root's name unchecked, gives each
// the next key and does not set changed.
TEST_F(Store, CloneAddStoresAsGiven)
{
    ctx.CloneAdd("T", "I", "v", 1);
    ctx.CloneAdd("T", "I", "v", 1);
    ctx.CloneAdd("", "", "e", 0);
    ctx.CloneAdd("context", "I", "c", 5);
    EXPECT_EQ(keys(ctx), (QStringList{"A1", "A2", "A3", "A4"}));
    EXPECT_FALSE(ctx.changed());

    // An instance of 40000 is refused with error 6, and nothing is stored.
    ctx.CloneAdd("T", "I", "big", 40000);
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/CloneAdd");
    EXPECT_EQ(fake.errors()[0].number, 6);
    EXPECT_EQ(ctx.items().size(), 4);

    ctx.Clear();
    // Clear kept the counter, so these two get A5 and A6.
    ctx.CloneAdd("T", "I", "z", 0);
    ctx.CloneAdd("T", "I", "y", 5);
    EXPECT_EQ(keys(ctx), (QStringList{"A5", "A6"}));
    // Add renumbers the older values in list order from 2: z at instance 0 becomes 2 and y at 5
    // becomes 3.
    ctx.Add("T", "I", "n");
    EXPECT_EQ(rows(ctx), (QList<Row>{{"T", "I", 1, "n"}, {"T", "I", 2, "z"}, {"T", "I", 3, "y"}}));
}
