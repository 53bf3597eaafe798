// Bridges between a settings context and real widgets (offscreen) or a settings
// dictionary.

#include "foundation/context/ContextCls.h"
#include "platform/forms/OleColor.h"
#include "platform/scripting/Dictionary.h"
#include "tests/foundation/contextcls/ContextTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QTextEdit>
#include <QWidget>
#include <gtest/gtest.h>

using grenlow::ContextCls;
using grenlow::ContextItem;
using grenlow::ControlAdapter;
using grenlow::FormControls;
using contexttest::FakeServices;
using scripting::Dictionary;

namespace {

// Reads instances 1 to 10 of one Tag and Id and stops at the first null value. The result
// therefore lists only the instances that exist from 1 up without a gap, and never more than ten.
QStringList values(ContextCls& c, const QString& tag, const QString& id)
{
    QStringList out;
    for (qint32 n = 1; n <= 10; ++n) {
        const QVariant v = c.Item(tag, id, n);
        if (v.isNull())
            break;
        out.append(v.toString());
    }
    return out;
}

// The parent owns the new widget, so it is deleted with the form. The Tag property is set only for
// a non-null tag; passing QString() leaves the control without any Tag property at all.
template <typename W>
W* add(QWidget* parent, const QString& name, const QString& tag)
{
    auto* w = new W(parent);
    w->setObjectName(name);
    if (!tag.isNull())
        w->setProperty("Tag", tag);
    return w;
}

// The layout form of the tests: one control of every kind the bridges know.
struct LayoutForm {
    // Owns every control below it; the pointer members are valid only while this form lives.
    QWidget form;
    QLineEdit* txtRows;
    QTextEdit* txtLines;
    QComboBox* cboFont;  // editable
    QComboBox* cboSize;  // drop-down list (Style 2)
    QCheckBox* chkGrid;
    QGroupBox* fraOptions;
    QRadioButton* optA;
    QRadioButton* optB;
    QListWidget* lstPick;
    QLabel* lblTitle;
    QFrame* picColour;
    QComboBox* cboPaper; // item data
    QListWidget* lstNames; // prop List
    QLineEdit* txtNoId;
    QLineEdit* txtOther;

    // Controls are made in the order the form walk lists them; fraOptions holds the two option
    // buttons, so they come right after it.
    LayoutForm()
    {
        txtRows = add<QLineEdit>(&form, "txtRows", "id=Rows;");
        txtLines = add<QTextEdit>(&form, "txtLines", "id=Lines");
        cboFont = add<QComboBox>(&form, "cboFont", "id=Font;");
        cboFont->setEditable(true);
        cboFont->addItems({"Arial", "Times"});
        // Not editable, so the adapter reports Style 2.
        cboSize = add<QComboBox>(&form, "cboSize", "id=Size");
        cboSize->addItems({"8", "10", "12"});
        chkGrid = add<QCheckBox>(&form, "chkGrid", "id=DisplayLayoutGrid");
        fraOptions = add<QGroupBox>(&form, "fraOptions", QString());
        optA = add<QRadioButton>(fraOptions, "optA", "id=OptA");
        optB = add<QRadioButton>(fraOptions, "optB", "id=OptB");
        lstPick = add<QListWidget>(&form, "lstPick", "id=Pick");
        lstPick->setSelectionMode(QAbstractItemView::MultiSelection);
        lstPick->addItems({"a", "b", "c"});
        lblTitle = add<QLabel>(&form, "lblTitle", "id=Title;prop=Caption");
        picColour = add<QFrame>(&form, "picColour", "id=Colour; prop=BackColor");
        // The item data (9, 1, 11) differs from the texts, so a test can tell whether data or text
        // was stored.
        cboPaper = add<QComboBox>(&form, "cboPaper", "id=Paper;prop=ItemData");
        cboPaper->addItem("A4", 9);
        cboPaper->addItem("Letter", 1);
        cboPaper->addItem("A5", 11);
        // The tag carries prop=List, so the whole item list is read and written, not a selection.
        lstNames = add<QListWidget>(&form, "lstNames", "id=Names;prop=List");
        // Has a tag but no id=, so extraction skips it.
        txtNoId = add<QLineEdit>(&form, "txtNoId", "x=1");
        // An id with a dot is used as the whole key, without the tag prefix.
        txtOther = add<QLineEdit>(&form, "txtOther", "id=Other.Key");
    }

    // Gives every tagged control a value other than its default, so each bridge is checked against
    // a real change.
    void fill()
    {
        txtRows->setText("3");
        txtLines->setPlainText("one\ntwo");
        cboFont->setEditText("Courier");
        cboSize->setCurrentIndex(2);
        chkGrid->setChecked(true);
        optB->setChecked(true);
        lstPick->item(0)->setSelected(true);
        lstPick->item(2)->setSelected(true);
        lblTitle->setText("Layout A");
        // Stored later as the decimal text of 0x336699, which is 51*65536 + 102*256 + 153 =
        // 3368601.
        ControlAdapter(picColour).setBackColor(0x00336699);
        cboPaper->setCurrentIndex(2);
        // The empty middle item is left out when the list is joined, giving "x`y".
        lstNames->addItems({"x", "", "y"});
        txtOther->setText("other");
    }
};

class Bridges : public ::testing::Test {
protected:
    // Attaches the recording services, so reported errors and log lines reach fake; gtest builds a
    // fresh fixture, and so a fresh fake and ctx, for each test.
    void SetUp() override { ctx.SetApplicationContext(&fake); }
    FakeServices fake;
    ContextCls ctx;
};

} // namespace

TEST_F(Bridges, AdapterGivesKindsAndTags)
{
    LayoutForm f;
    struct Case {
        QWidget* w;
        const char* kind;
    } cases[] = {
        {f.txtRows, "TextBox"}, {f.txtLines, "TextBox"}, {f.cboFont, "ComboBox"}, {f.chkGrid, "CheckBox"},
        {f.optA, "OptionButton"}, {f.lstPick, "ListBox"}, {f.lblTitle, "Label"}, {f.fraOptions, "Frame"},
        {f.picColour, "QFrame"},
    };
    // A plain QFrame is reported by its class name, while a QGroupBox counts as "Frame".
    for (const Case& c : cases)
        EXPECT_EQ(ControlAdapter(c.w).TypeName(), c.kind);
    EXPECT_EQ(ControlAdapter(f.txtRows).Tag(), "id=Rows;");
    EXPECT_FALSE(ControlAdapter(f.txtRows).MultiLine());
    EXPECT_TRUE(ControlAdapter(f.txtLines).MultiLine());
    EXPECT_EQ(ControlAdapter(f.cboFont).Style(), 0);
    EXPECT_EQ(ControlAdapter(f.cboSize).Style(), 2);
    // Caption is not a member of a text box; the adapter throws error 438.
    try {
        ControlAdapter(f.txtRows).Caption();
        FAIL();
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, 438);
    }
    try {
        // Index -1 is out of range and throws error 381.
        ControlAdapter(f.cboPaper).ItemData(-1);
        FAIL();
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, 381);
    }
    // The walk: every control, containers included, inner parts of composite controls left out.
    QStringList names;
    // The walk is depth-first in creation order: the option buttons follow their group box, and
    // the line edit inside cboFont is not listed.
    for (QWidget* w : FormControls(&f.form).controls())
        names << w->objectName();
    EXPECT_EQ(names, (QStringList{"txtRows", "txtLines", "cboFont", "cboSize", "chkGrid", "fraOptions", "optA", "optB",
                                  "lstPick", "lblTitle", "picColour", "cboPaper", "lstNames", "txtNoId", "txtOther"}));
}

// Covers how the id is found in a Tag: the name is matched in any case and must start a field, the
// value runs to the next ";", and an empty id adds nothing.
TEST_F(Bridges, TagTextsName)
{
    struct Case {
        QString tag;
        QString key; // "" when the control has no id
    } cases[] = {
        {"id=Rows;", "P.Rows"}, {"ID=Rows", "P.Rows"}, {"x=1; id=Rows", "P.Rows"},
        {"id=DisplayLayoutGrid", "P.DisplayLayoutGrid"}, {"xid=5", ""}, {"id=a=b;", "P.a=b"},
        {"id=;", ""}, {"id=Rows;prop=backcolor", "P.Rows"}, {"id=Some.Key", "Some.Key"},
    };
    for (const Case& c : cases) {
        QWidget form;
        auto* edit = add<QLineEdit>(&form, "e", c.tag);
        edit->setText("v");
        Dictionary cln;
        bool changed = false;
        // Cleared per case, so the error check at the end sees only this case.
        fake.reset();
        ctx.ExtractTagsFromFormToCollection("P", &form, cln, changed);
        // With the section "P", an id without a dot becomes "P.<id>"; "Some.Key" already has a dot
        // and stays as it is.
        EXPECT_EQ(cln.Keys(), c.key.isEmpty() ? QStringList() : QStringList{c.key}) << c.tag.toStdString();
        if (!c.key.isEmpty()) {
            EXPECT_EQ(cln.Item(c.key).toString(), "v"); // "backcolor" in lower case: the kind decides
        }
        EXPECT_TRUE(fake.errors().isEmpty()) << c.tag.toStdString();
    }
    // Quotes stay part of the value; an unclosed quote runs to the end.
    struct ListCase {
        QString tag, key;
    } lists[] = {{"id='a;b';prop=List", "P.'a;b'"}, {"id=it's;prop=List", "P.it's;prop=List"}};
    // A list tagged prop=List stores all its items joined with a backquote, so "p" and "q" become
    // "p`q".
    for (const ListCase& c : lists) {
        QWidget form;
        auto* list = add<QListWidget>(&form, "l", c.tag);
        list->addItems({"p", "q"});
        Dictionary cln;
        bool changed = false;
        ctx.ExtractTagsFromFormToCollection("P", &form, cln, changed);
        EXPECT_EQ(cln.Keys(), QStringList{c.key});
        EXPECT_EQ(cln.Item(c.key).toString(), "p`q");
    }
}

TEST_F(Bridges, ExtractTagsFromFormStoresEveryKind)
{
    LayoutForm f;
    f.fill();
    // A grayed (partly checked) box counts as unchecked and is stored as "False".
    f.chkGrid->setTristate(true);
    f.chkGrid->setCheckState(Qt::PartiallyChecked);
    // Six lines are entered, but only the first four are stored as instances.
    f.txtLines->setPlainText("1\n2\n3\n4\n5\n6");
    // After the extraction, "Stale" is gone: it replaces everything held under the tag.
    ctx.Add("Print", "Stale", "gone");
    ctx.ExtractTagsFromForm("Print", &f.form);
    EXPECT_TRUE(fake.errors().isEmpty());
    EXPECT_EQ(values(ctx, "Print", "Rows"), QStringList{"3"});
    EXPECT_EQ(values(ctx, "Print", "Lines"), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(values(ctx, "Print", "Font"), QStringList{"Courier"});
    EXPECT_EQ(values(ctx, "Print", "Size"), QStringList{"12"});
    EXPECT_EQ(values(ctx, "Print", "DisplayLayoutGrid"), QStringList{"False"}); // grayed
    EXPECT_EQ(values(ctx, "Print", "OptA"), QStringList{"False"});
    EXPECT_EQ(values(ctx, "Print", "OptB"), QStringList{"True"});
    EXPECT_EQ(values(ctx, "Print", "Pick"), (QStringList{"a", "c"}));
    EXPECT_EQ(values(ctx, "Print", "Title"), QStringList{"Layout A"});
    EXPECT_EQ(values(ctx, "Print", "Colour"), QStringList{QString::number(0x336699)});
    EXPECT_EQ(values(ctx, "Print", "Paper"), QStringList{"11"});
    EXPECT_EQ(values(ctx, "Print", "Names"), QStringList{"x`y"});
    EXPECT_EQ(values(ctx, "Print", "Other.Key"), QStringList{"other"});
    EXPECT_FALSE(ctx.Exists("Print", "Stale"));

    // Empty multi-line text: nothing; a trailing line break: an empty last line.
    f.txtLines->setPlainText("");
    // An empty multi-line text adds no instance at all, so "Lines" is gone afterwards.
    ctx.ExtractTagsFromForm("Print", &f.form);
    EXPECT_FALSE(ctx.Exists("Print", "Lines"));
    f.txtLines->setPlainText("a\n");
    ctx.ExtractTagsFromForm("Print", &f.form);
    EXPECT_EQ(values(ctx, "Print", "Lines"), (QStringList{"a", ""}));
}

// Extraction is all or nothing: one failing control means one report, and none of the new values
// is stored.
TEST_F(Bridges, FailedExtractionKeepsThePreviousValues)
{
    LayoutForm f;
    f.fill();
    ctx.ExtractTagsFromForm("Print", &f.form);
    const auto before = ctx.items().size();
    f.txtRows->setText("99");
    // With nothing selected, reading ItemData fails with 381, as AdapterGivesKindsAndTags shows
    // for index -1.
    f.cboPaper->setCurrentIndex(-1); // item data read with nothing selected fails
    ctx.ExtractTagsFromForm("Print", &f.form);
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/ExtractTagsFromForm");
    EXPECT_EQ(fake.errors()[0].section, "Initialize");
    EXPECT_EQ(fake.errors()[0].number, 381);
    EXPECT_TRUE(fake.errors()[0].putMessage && fake.errors()[0].informative);
    // The item count and the old Rows value "3" remain; the "99" typed into txtRows is not stored.
    EXPECT_EQ(ctx.items().size(), before);
    EXPECT_EQ(ctx.Value("Print", "Rows"), "3");
    EXPECT_EQ(ctx.Value("Print", "Paper"), "11");
}

TEST_F(Bridges, CollectionThenBuildThenPopulateRoundTrips)
{
    LayoutForm source;
    source.fill();
    Dictionary cln;
    bool changed = false;
    // Multi-valued controls are joined with a backquote in the collection, e.g. lines "one" and
    // "two" become "one`two".
    ctx.ExtractTagsFromFormToCollection("Print", &source.form, cln, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(cln.Item("Print.Pick").toString(), "a`c");
    EXPECT_EQ(cln.Item("Print.Lines").toString(), "one`two");
    EXPECT_EQ(cln.Item("Print.OptB").toString(), "True");
    EXPECT_EQ(cln.Item("Print.Names").toString(), "x`y");
    EXPECT_EQ(cln.Item("Other.Key").toString(), "other");
    EXPECT_FALSE(cln.Exists("Print.txtNoId"));

    // Nothing differs on a second collection.
    changed = false;
    // changed is set only when a key's value differs, so a second pass over the same form leaves
    // it false.
    ctx.ExtractTagsFromFormToCollection("Print", &source.form, cln, changed);
    EXPECT_FALSE(changed);

    // Splits each joined value back into instances; "Other.Key" becomes Tag "Other", Id "Key".
    ctx.BuildFromCollection("Print", cln);
    EXPECT_EQ(values(ctx, "Print", "Pick"), (QStringList{"a", "c"}));
    EXPECT_EQ(values(ctx, "Print", "Lines"), (QStringList{"one", "two"}));
    EXPECT_EQ(values(ctx, "Other", "Key"), QStringList{"other"});

    LayoutForm target;
    Dictionary seen;
    // seen collects the value applied to each control under the same key form, as this test checks
    // for Rows, Pick and Size.
    ctx.PopulateFormFromTags("Print", &target.form, seen);
    EXPECT_TRUE(fake.errors().isEmpty());
    EXPECT_EQ(target.txtRows->text(), "3");
    EXPECT_EQ(target.txtLines->toPlainText(), "one\ntwo");
    EXPECT_EQ(target.cboFont->currentText(), "Courier");
    EXPECT_EQ(target.cboSize->currentIndex(), 2);
    EXPECT_TRUE(target.chkGrid->isChecked());
    EXPECT_FALSE(target.optA->isChecked());
    EXPECT_TRUE(target.optB->isChecked());
    EXPECT_TRUE(target.lstPick->item(0)->isSelected());
    EXPECT_FALSE(target.lstPick->item(1)->isSelected());
    EXPECT_TRUE(target.lstPick->item(2)->isSelected());
    EXPECT_EQ(target.lblTitle->text(), "Layout A");
    EXPECT_EQ(ControlAdapter(target.picColour).BackColor(), 0x00336699u);
    EXPECT_EQ(target.cboPaper->currentIndex(), 2);
    ASSERT_EQ(target.lstNames->count(), 2); // the joined list became two values
    EXPECT_EQ(target.lstNames->item(0)->text(), "x");
    EXPECT_EQ(target.lstNames->item(1)->text(), "y");
    EXPECT_EQ(seen.Item("Print.Names").toString(), "x`y");
    EXPECT_EQ(target.txtOther->text(), "other");
    EXPECT_EQ(seen.Item("Print.Pick").toString(), "a`c");
    EXPECT_EQ(seen.Item("Print.Rows").toString(), "3");
    EXPECT_EQ(seen.Item("Print.Size").toString(), "12");
    // "Courier" is not an item of the editable combo, so the text is set but no entry is recorded.
    EXPECT_FALSE(seen.Exists("Print.Font")); // typed into the edit field: not recorded
    EXPECT_EQ(seen.Item("Other.Key").toString(), "other");
}

TEST_F(Bridges, SystemBackColoursComeFromTheWidgetsPalette)
{
    LayoutForm f;
    // The check below needs Dark and Mid to differ, so a wrong palette role cannot pass by chance.
    const QPalette pal = QApplication::palette(f.picColour);
    ASSERT_NE(pal.color(QPalette::Dark), pal.color(QPalette::Mid));
    // Values with the high bit set (0x80000000 and above) name a system colour, which is read from
    // the widget's palette.
    ControlAdapter(f.picColour).setBackColor(0x80000010u); // button shadow
    EXPECT_EQ(ControlAdapter(f.picColour).BackColor(), forms::fromQColor(pal.color(QPalette::Dark)));
    ControlAdapter(f.picColour).setBackColor(0x8000000Fu); // button face
    EXPECT_EQ(ControlAdapter(f.picColour).BackColor(), forms::fromQColor(pal.color(QPalette::Button)));
    EXPECT_TRUE(f.picColour->autoFillBackground());
}

// Running Populate twice checks that list items are replaced rather than appended, and that
// controls without a stored id are reset.
TEST_F(Bridges, PopulateTwiceAndWithMissingIds)
{
    LayoutForm f;
    f.optA->setChecked(true);
    f.txtRows->setText("old");
    f.chkGrid->setChecked(true);
    ControlAdapter(f.picColour).setBackColor(0x00010203);
    // Only the list and a text after the colour control are stored.
    ctx.Add("Print", "Names", "n2");
    // Add puts the newest value at instance 1, so "n1" comes before "n2" in the joined text.
    ctx.Add("Print", "Names", "n1");
    ctx.Add("Print", "Title", "T");
    Dictionary cln;
    ctx.PopulateFormFromTags("Print", &f.form, cln);
    ctx.PopulateFormFromTags("Print", &f.form, cln);
    EXPECT_TRUE(fake.errors().isEmpty());
    EXPECT_EQ(f.lstNames->count(), 2); // filled afresh each time
    EXPECT_EQ(cln.Item("Print.Names").toString(), "n1`n2");
    // The empty value is still recorded (see Print.Rows below), unlike the skipped colour.
    EXPECT_EQ(f.txtRows->text(), "");  // a missing id empties a text box,
    EXPECT_FALSE(f.chkGrid->isChecked()); // unchecks a check box,
    EXPECT_FALSE(f.optA->isChecked());    // switches an option button off,
    EXPECT_EQ(ControlAdapter(f.picColour).BackColor(), 0x00010203u); // and leaves a colour alone
    EXPECT_FALSE(cln.Exists("Print.Colour"));
    EXPECT_EQ(f.lblTitle->text(), "T");
    EXPECT_EQ(cln.Item("Print.Rows").toString(), "");
}

// A Style 2 combo selects only values that are in its list; "99" is not, so the selection and the
// record are left as they were.
TEST_F(Bridges, ComboBoxOfStyleTwoKeepsItsSelection)
{
    LayoutForm f;
    f.cboSize->setCurrentIndex(1);
    ctx.Add("Print", "Size", "99");
    ctx.Add("Print", "Font", "Times");
    Dictionary cln;
    ctx.PopulateFormFromTags("Print", &f.form, cln);
    EXPECT_EQ(f.cboSize->currentIndex(), 1);
    EXPECT_FALSE(cln.Exists("Print.Size"));
    // The editable combo finds "Times" among its items and selects index 1.
    EXPECT_EQ(f.cboFont->currentIndex(), 1);
    EXPECT_EQ(cln.Item("Print.Font").toString(), "Times");
}

TEST_F(Bridges, ColourThatIsNoNumberEndsTheWalk)
{
    LayoutForm f;
    // "red" cannot be read as a colour number, so a type mismatch (13) is reported and the walk
    // stops there.
    ctx.Add("Print", "Colour", "red");
    ctx.Add("Print", "Rows", "5");
    Dictionary cln;
    ctx.PopulateFormFromTags("Print", &f.form, cln);
    ASSERT_EQ(fake.errors().size(), 1);
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/PopulateFormFromTags");
    EXPECT_EQ(fake.errors()[0].number, 13);
    // txtRows comes before picColour in the walk, so it was already filled; controls after
    // picColour are not reached.
    EXPECT_EQ(f.txtRows->text(), "5"); // set before the failing control
}

TEST_F(Bridges, SetScrDictionaryVal)
{
    Dictionary cln;
    cln.Add("Print.Rows", "5");
    bool changed = false;
    // The values are compared as text, so the number 5 equals the stored "5" and changed stays
    // false.
    ctx.setScrDictionaryVal(cln, "Print.Rows", 5, changed);
    EXPECT_FALSE(changed);
    ctx.setScrDictionaryVal(cln, "Print.Rows", "6", changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(cln.Item("Print.Rows").toString(), "6");
    changed = false;
    // A missing key is added and counts as a change; true is stored as "True".
    ctx.setScrDictionaryVal(cln, "Print.Cols", true, changed);
    EXPECT_TRUE(changed);
    EXPECT_EQ(cln.Item("Print.Cols").toString(), "True");
    // A null pointer variant cannot be stored and throws instead of setting changed.
    EXPECT_THROW(ctx.setScrDictionaryVal(cln, "Print.X", QVariant::fromValue(nullptr), changed), automation::Error);
}

TEST_F(Bridges, BuildFromCollection)
{
    ctx.Add("Print", "Many", "old1");
    ctx.Add("Print", "Many", "old2");
    ctx.Add("Print", "Untouched", "u");
    Dictionary cln;
    // A key without a dot goes under the Tag given to BuildFromCollection ("Print"); a dotted key
    // is split at its first dot, so "a.b.c" gives Tag "a", Id "b.c".
    cln.Add("Rows", "4");
    cln.Add("Other.Key", "k");
    cln.Add("a.b.c", "abc");
    // Replaces the two old instances of Many with three new ones; "Untouched" is not in the
    // collection and keeps its value.
    cln.Add("Many", "x`y`z");
    // A trailing backquote gives an empty last instance, and an empty value gives one empty
    // instance.
    cln.Add("Trail", "p`");
    cln.Add("Empty", "");
    // Gives an empty Id, which Add refuses with one report; building goes on, so "After" is still
    // stored.
    cln.Add("Bad.", "refused");
    cln.Add("After", "still");
    ctx.BuildFromCollection("Print", cln);
    EXPECT_EQ(values(ctx, "Print", "Rows"), QStringList{"4"});
    EXPECT_EQ(values(ctx, "Other", "Key"), QStringList{"k"});
    EXPECT_EQ(values(ctx, "a", "b.c"), QStringList{"abc"});
    EXPECT_EQ(values(ctx, "Print", "Many"), (QStringList{"x", "y", "z"}));
    EXPECT_EQ(values(ctx, "Print", "Trail"), (QStringList{"p", ""}));
    EXPECT_EQ(values(ctx, "Print", "Empty"), QStringList{""});
    EXPECT_EQ(values(ctx, "Print", "Untouched"), QStringList{"u"});
    EXPECT_EQ(values(ctx, "Print", "After"), QStringList{"still"});
    ASSERT_EQ(fake.errors().size(), 1); // the empty id is refused by Add
    EXPECT_EQ(fake.errors()[0].source, "Grenlow/ContextCls/Add");
}
