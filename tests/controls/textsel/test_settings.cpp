// The selector's settings, arrays, buttons and layout on a real settings context.
#include "TextSelFixture.h"

#include "controls/fundamentals/Global.h"

#include <QLabel>
#include <QTest>
#include <QScrollBar>

using namespace textseltest;
using tessaly::KvTextLine;
using tessaly::KvTextSel;

namespace {
const QString Tag = QStringLiteral("Print");

QStringList values(grenlow::ContextCls& c, const char* id)
{
    QStringList out;
    const QString i = QString::fromLatin1(id);
    for (qint32 n = 1; n < c.Count(Tag, i); ++n)
        out << c.Item(Tag, i, n).toString();
    return out;
}

// Stores rows in the context as the selector does: the last row first.
void store(grenlow::ContextCls& c, const QList<QStringList>& rows)
{
    const auto n = static_cast<qint16>(rows.size());
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QStringList& r = rows[i];
        const char* ids[] = {"ShowTextDesc", "ShowTextInd", "ShowTextPrefix", "ShowTextSep"};
        for (int k = 0; k < 4; ++k)
            if (k < r.size() && !r[k].isNull())
                c.Add(Tag, QString::fromLatin1(ids[k]), r[k], n);
    }
}
} // namespace

TEST_F(TextSelTest, EmptyContextGivesTheOfferInOrder)
{
    hostSetUp(ctx);
    EXPECT_EQ(captions(sel), (QStringList{"Caption", "Filename", "Keywords", "Date Taken"}));
    EXPECT_FALSE(sel->LoadingRows());
    EXPECT_FALSE(sel->Changed());
    EXPECT_EQ(sel->CurrentRow(), 0);
    EXPECT_FALSE(sel->row(0)->Value());
    EXPECT_EQ(sel->row(0)->Prefix(), "Caption: ");
    EXPECT_EQ(sel->row(0)->Text(), "; ");
    EXPECT_EQ(sel->row(0)->Formatting(), "\\b");
    EXPECT_EQ(sel->row(2)->Text(), ", | ");
    EXPECT_EQ(sel->row(2)->Formatting(), "\\n");
    EXPECT_EQ(sel->row(3)->Prefix(), "");
    // With nothing shown the arrays hold the fallback.
    QList<bool> shown;
    QStringList desc, prefix, sep;
    sel->getRequiredTextArrays(shown, desc, prefix, sep);
    EXPECT_EQ(shown, QList<bool>{false});
    EXPECT_EQ(desc, QStringList{"Description"});
    EXPECT_EQ(prefix, QStringList{""});
    EXPECT_EQ(sep, QStringList{"; "});
}

TEST_F(TextSelTest, RoundTripThroughTheContext)
{
    hostSetUp(ctx);
    sel->row(1)->Value(true);
    sel->row(2)->Value(true);
    sel->row(2)->Text(QStringLiteral(", ")); // multi-valued without "|"
    sel->row(0)->Formatting(QStringLiteral("\\b\\N\\C"));
    sel->setNewSettings(ctx);
    EXPECT_EQ(values(ctx, "ShowTextDesc"), (QStringList{"Caption", "Filename", "Keywords", "Date Taken"}));
    EXPECT_EQ(values(ctx, "ShowTextInd"), (QStringList{"False", "True", "True", "False"}));
    EXPECT_EQ(values(ctx, "ShowTextPrefix"), (QStringList{"Caption: ", "File: ", "Keys: ", ""}));
    EXPECT_EQ(values(ctx, "ShowTextSep"), (QStringList{"\\C\\N; \\b", "; ", ", |\\n", "; \\i"}));
    EXPECT_EQ(sel->row(2)->Text(), ", |"); // the row shows the "|" it stores

    // A second selector reads the same rows back; codes come in the fixed order.
    auto* other = new KvTextSel(form.get());
    std::swap(sel, other);
    hostSetUp(ctx);
    EXPECT_EQ(captions(sel), (QStringList{"Caption", "Filename", "Keywords", "Date Taken"}));
    EXPECT_TRUE(sel->row(1)->Value());
    EXPECT_EQ(sel->row(2)->Text(), ", |");
    EXPECT_EQ(sel->row(0)->Formatting(), "\\b\\C\\N");
    QList<bool> shown;
    QStringList desc, prefix, sep;
    sel->getRequiredTextArrays(shown, desc, prefix, sep);
    EXPECT_EQ(shown, (QList<bool>{true, true}));
    EXPECT_EQ(desc, (QStringList{"Filename", "Keywords"}));
    EXPECT_EQ(sep, (QStringList{"; ", ", |\\n"}));
}

// A shown multi-valued item whose separator holds no "|" gets one in the separator array
// and in the row itself, which shows it afterwards.
TEST_F(TextSelTest, TheArraysGiveAMultiValuedRowItsBar)
{
    hostSetUp(ctx);
    sel->row(2)->Value(true);
    sel->row(2)->Text(QStringLiteral(", "));
    QList<bool> shown;
    QStringList desc, prefix, sep;
    sel->getRequiredTextArrays(shown, desc, prefix, sep);
    EXPECT_EQ(desc, QStringList{"Keywords"});
    EXPECT_EQ(sep, QStringList{", |\\n"});
    EXPECT_EQ(sel->row(2)->Text(), ", |");
    EXPECT_EQ(sel->row(2)->txtText->text(), ", |");
}

TEST_F(TextSelTest, SavedRowsFirstUnofferedAndDuplicatesSkipped)
{
    store(ctx, {{"Keywords", "True", "K: ", ", |"},
                {"Old Item", "True", "O", "; "},
                {"", "True", "E", "; "},
                {"Keywords", "False", "twice", "; "},
                {"Filename", QString(), "F: ", QString()}});
    hostSetUp(ctx);
    EXPECT_EQ(captions(sel), (QStringList{"Keywords", "Filename", "Caption", "Date Taken"}));
    EXPECT_TRUE(sel->row(0)->Value());
    EXPECT_EQ(sel->row(0)->Prefix(), "K: ");
    // Missing companion values read as empty.
    EXPECT_FALSE(sel->row(1)->Value());
    EXPECT_EQ(sel->row(1)->Prefix(), "F: ");
    sel->setNewSettings(ctx);
    EXPECT_FALSE(values(ctx, "ShowTextDesc").contains("Old Item"));
}

TEST_F(TextSelTest, MissingPrefixReadsEmptyAndLoadingEnds)
{
    ctx.Add(Tag, QStringLiteral("ShowTextDesc"), QStringLiteral("Filename"), 1);
    hostSetUp(ctx);
    EXPECT_EQ(sel->row(0)->caption(), "Filename");
    EXPECT_EQ(sel->row(0)->Prefix(), "");
    EXPECT_EQ(sel->row(0)->Text(), "");
    EXPECT_FALSE(sel->LoadingRows());
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

TEST_F(TextSelTest, FewerItemsThanRowsHidesTheRest)
{
    hostSetUp(ctx);
    ASSERT_EQ(sel->rowCount(), 4);
    scripting::Dictionary d;
    d.Add(QStringLiteral("Filename"), QStringLiteral("[File: ]; "));
    d.Add(QStringLiteral("Caption"), QStringLiteral("[C: ]; "));
    sel->DefaultOptions(&d);
    grenlow::ContextCls fresh;
    sel->setPreviousSettings(fresh);
    EXPECT_EQ(sel->filledRows(), 2);
    EXPECT_TRUE(sel->row(2)->isHidden());
    EXPECT_TRUE(sel->row(3)->isHidden());
    sel->row(3)->Value(true);
    QList<bool> shown;
    QStringList desc, prefix, sep;
    sel->getRequiredTextArrays(shown, desc, prefix, sep);
    EXPECT_EQ(desc, QStringList{"Description"});
    sel->setNewSettings(ctx);
    EXPECT_EQ(values(ctx, "ShowTextDesc"), (QStringList{"Filename", "Caption"}));
}

TEST_F(TextSelTest, RefusedTagKeepsTheStoredChoice)
{
    hostSetUp(ctx);
    sel->setNewSettings(ctx);
    const int before = testsupport::errorMessages(services);
    for (const char* tag : {"", "context"}) {
        sel->ContextTag(QString::fromLatin1(tag));
        sel->setNewSettings(ctx);
    }
    EXPECT_EQ(testsupport::errorMessages(services), before + 2);
    EXPECT_EQ(values(ctx, "ShowTextDesc").size(), 4);
}

TEST_F(TextSelTest, FormattingOptionsBeforeAndAfterSetContext)
{
    sel->FormattingOptions(255);
    EXPECT_EQ(sel->formattingOptions(), 0);
    for (int i = 0; i < 8; ++i) {
        EXPECT_TRUE(sel->button(i)->isHidden()) << i;
        EXPECT_FALSE(sel->button(i)->Enabled()) << i;
    }
    hostSetUp(ctx, 255);
    EXPECT_EQ(sel->formattingOptions(), 255);
    // Row 0 is single-valued: 0..5 offered, 6 and 7 hidden.
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(sel->button(i)->isHidden()) << i;
    EXPECT_TRUE(sel->button(6)->isHidden());
    sel->KvTextLine1_ReceivedFocus(2); // Keywords: multi-valued
    EXPECT_TRUE(sel->button(3)->isHidden());
    EXPECT_TRUE(sel->button(5)->isHidden());
    EXPECT_FALSE(sel->button(6)->isHidden());
    EXPECT_FALSE(sel->button(7)->isHidden());
    // Options 8: only "center ^" of the pair, nothing of 6 and 7.
    sel->FormattingOptions(8);
    sel->KvTextLine1_ReceivedFocus(0);
    EXPECT_FALSE(sel->button(3)->isHidden());
    EXPECT_TRUE(sel->button(5)->isHidden());
    sel->KvTextLine1_ReceivedFocus(2);
    EXPECT_TRUE(sel->button(3)->isHidden());
    EXPECT_TRUE(sel->button(6)->isHidden());
}

TEST_F(TextSelTest, ButtonTransitions)
{
    hostSetUp(ctx);
    tessaly::KvTextLine* row = sel->row(0); // "\b", "; "
    EXPECT_TRUE(sel->button(0)->state());
    struct Step {
        int button;
        const char* codes;
        const char* text;
        bool centre, right, newLine;
    };
    const Step steps[] = {
        {5, "\\b\\r", "", false, true, false},    // right empties "; "
        {3, "\\b\\c", "; ", true, false, false},  // centre releases right, "; " back
        {5, "\\b\\r", "", false, true, false},    // right releases centre
        {4, "\\b\\r\\n", "", false, true, true},
        {5, "\\b\\n", "; ", false, false, true},  // releasing right puts "; " back
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.button);
        QTest::mouseClick(sel->button(s.button)->label(), Qt::LeftButton);
        EXPECT_EQ(row->Formatting(), QString::fromUtf8(s.codes));
        EXPECT_EQ(row->Text(), QString::fromUtf8(s.text));
        EXPECT_EQ(sel->button(3)->state(), s.centre);
        EXPECT_EQ(sel->button(5)->state(), s.right);
        EXPECT_EQ(sel->button(4)->state(), s.newLine);
    }
    EXPECT_TRUE(sel->Changed());
}

// A formatting button clicked before any row has the focus toggles, then fails on the
// missing row (reported by SetFormattingButtonState); the click handler goes on.
TEST_F(TextSelTest, AButtonClickedWithNoRowFocusedTogglesThenFails)
{
    sel->SetContext(&services, 30800, 0, QStringLiteral("Lumori Test"));
    sel->FormattingOptions(255);
    ASSERT_FALSE(sel->button(0)->state());
    services.clear();
    QTest::mouseClick(sel->button(0)->label(), Qt::LeftButton);
    EXPECT_TRUE(sel->button(0)->state());
    EXPECT_TRUE(sel->Changed());
    const auto reports = services.reports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].source, "Tessaly/KvTextSel/SetFormattingButtonState");
    EXPECT_TRUE(reports[0].putMessage);
}

TEST_F(TextSelTest, FocusChangesNoRowDataAndLayoutKeepsFlags)
{
    store(ctx, {{"Caption", "True", "C", "\\c\\r\\n; "}});
    hostSetUp(ctx);
    tessaly::KvTextLine* row = sel->row(0);
    EXPECT_EQ(row->Formatting(), "\\c\\n\\r");
    EXPECT_EQ(row->Text(), "; ");
    EXPECT_TRUE(sel->button(3)->state());
    EXPECT_TRUE(sel->button(5)->state());
    QTest::mouseClick(sel->button(0)->label(), Qt::LeftButton);
    ASSERT_TRUE(sel->Changed());
    sel->setSizeTwips(5200, 1647);
    EXPECT_TRUE(sel->Changed());
    EXPECT_TRUE(sel->PreviewStale() || sel->preview());
    EXPECT_TRUE(sel->button(0)->state()); // the buttons show the row's codes again
    QTest::mouseClick(sel->button(0)->label(), Qt::LeftButton);
    EXPECT_FALSE(row->Formatting().contains("\\b"));
}

TEST_F(TextSelTest, LayoutExample)
{
    useDesignTextSize(sel);
    hostSetUp(ctx);
    EXPECT_DOUBLE_EQ(sel->heightTwips(), 1647);
    EXPECT_DOUBLE_EQ(sel->widthTwips(), 4605);
    EXPECT_EQ(KvTextSel::twips(sel->picContainer), QRectF(0, 210, 4305, 1152));
    EXPECT_EQ(KvTextSel::twips(sel->vscPosition).topLeft(), QPointF(4365, 516));
    const double lefts[] = {900, 1275, 1650, 2025, 2835, 3855};
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(KvTextSel::twips(sel->button(i)).left(), lefts[i]) << i;
        EXPECT_DOUBLE_EQ(KvTextSel::twips(sel->button(i)).top(), 1377) << i;
    }
    EXPECT_DOUBLE_EQ(KvTextSel::twips(sel->button(6)).left(), 0);
    EXPECT_DOUBLE_EQ(KvTextSel::twips(sel->button(7)).left(), 405);
    EXPECT_EQ(KvTextSel::twips(sel->imgRestoreDefaultPrefix).size(), QSizeF(285, 285));
    EXPECT_DOUBLE_EQ(KvTextSel::twips(sel->imgRestoreDefaultPrefix).left(), 4320);
    EXPECT_DOUBLE_EQ(sel->rowPitch(), 364);
    // Four rows of pitch 364 overflow the 1092 twips: the scroll bar shows.
    EXPECT_FALSE(sel->vscScroll->isHidden());
    // A row area lower than one row still counts one row and never fails.
    const int before = testsupport::errorMessages(services);
    sel->setSizeTwips(4605, 300);
    EXPECT_EQ(testsupport::errorMessages(services), before);
    EXPECT_GE(sel->rowPitch(), 288);
}

// A host sizes the selector before it is shown and before its rows are filled: every row
// is laid out for that size, as wide as the first, one pitch apart, the pitch stretching
// the rows' own 300 twips over the visible area.
TEST_F(TextSelTest, RowsAreLaidOutForTheSizeTheHostGives)
{
    sel->setGeometry(40, 120, 304, 116); // 4560 x 1740 twips, as the print manager places it
    useDesignTextSize(sel);
    hostSetUp(ctx);
    form->show();
    EXPECT_DOUBLE_EQ(sel->widthTwips(), 4560);
    EXPECT_DOUBLE_EQ(KvTextSel::twips(sel->picContainer).height(), 1245);
    EXPECT_DOUBLE_EQ(sel->rowPitch(), 395); // an inner height of 1185 holds 3 rows of 300
    for (int i = 0; i < sel->filledRows(); ++i) {
        KvTextLine* row = sel->row(i);
        EXPECT_EQ(row->width(), sel->row(0)->width()) << i;
        EXPECT_EQ(row->height(), 20) << i;
        EXPECT_DOUBLE_EQ(KvTextSel::twips(row).top(), 395 * i) << i;
        // The separator box ends inside the row area, clear of the row scroll bar.
        EXPECT_LE(row->x() + row->txtText->geometry().right(), sel->vscScroll->x()) << i;
    }
}

// Sized again once its rows are filled (a host's window, or a caption that made it
// grow): every row follows the first, as wide as it and one pitch of the new size
// apart, so that the columns stay under their headings and no two rows overlap.
TEST_F(TextSelTest, RowsFollowASizeGivenAfterTheyWereFilled)
{
    sel->setGeometry(40, 120, 304, 116);
    hostSetUp(ctx);
    form->show();
    ASSERT_GT(sel->filledRows(), 1);
    const int before = sel->row(0)->width();
    const double pitch = sel->rowPitch();
    sel->setGeometry(40, 120, 344, 140);
    EXPECT_GT(sel->row(0)->width(), before);
    EXPECT_NE(sel->rowPitch(), pitch);
    for (int i = 1; i < sel->rowCount(); ++i) {
        EXPECT_EQ(sel->row(i)->width(), sel->row(0)->width()) << i;
        EXPECT_EQ(sel->row(i)->txtText->x(), sel->row(0)->txtText->x()) << i;
        EXPECT_DOUBLE_EQ(KvTextSel::twips(sel->row(i)).top(), sel->rowPitch() * i) << i;
        EXPECT_GT(sel->row(i)->y(), sel->row(i - 1)->geometry().bottom()) << i;
    }
}

TEST_F(TextSelTest, SingleRowHasNoScrollBar)
{
    sel->SetContext(&services, 30800, 0, QStringLiteral("Lumori Test"));
    scripting::Dictionary d;
    d.Add(QStringLiteral("Caption"), QStringLiteral("[C]; "));
    sel->DefaultOptions(&d);
    sel->setPreviousSettings(ctx);
    EXPECT_TRUE(sel->vscScroll->isHidden());
}

TEST_F(TextSelTest, FailingFormatterIsReportedAndThePreviewStaysClosed)
{
    tessaly::setLibraryTextFormatter(nullptr);
    services.getObjectFailure = QStringLiteral("getObject, Function: Create failed with error 429 none");
    hostSetUp(ctx);
    EXPECT_EQ(testsupport::errorMessages(services), 1);
    sel->ShowPreview();
    EXPECT_EQ(sel->preview(), nullptr);
}

TEST_F(TextSelTest, MovingRowsAndRestoringThePrefix)
{
    hostSetUp(ctx);
    sel->row(0)->Prefix(QStringLiteral("changed"));
    sel->imgRestoreDefaultPrefix_Click();
    EXPECT_EQ(sel->row(0)->Prefix(), "Caption: ");
    sel->vscPosition->setValue(2); // down
    EXPECT_EQ(captions(sel), (QStringList{"Filename", "Caption", "Keywords", "Date Taken"}));
    EXPECT_EQ(sel->CurrentRow(), 1);
    EXPECT_EQ(sel->row(1)->Formatting(), "\\b");
    EXPECT_EQ(sel->vscPosition->value(), 1);
    sel->vscPosition->setValue(0); // up again
    EXPECT_EQ(captions(sel), (QStringList{"Caption", "Filename", "Keywords", "Date Taken"}));
    sel->vscPosition->setValue(0); // row 0 cannot go up: nothing moves
    EXPECT_EQ(sel->row(0)->caption(), "Caption");
    EXPECT_TRUE(sel->Changed());
}
