// Offscreen widgets: the row's focus timing and validation, the preview's life, the
// small toggle controls and the preview's placement arithmetic.
#include "TextSelFixture.h"

#include "controls/modules/Utilities.h"
#include "controls/textsel/KvPegArrow.h"
#include "controls/textsel/KvTextLine.h"
#include "controls/textsel/KvToggleButton.h"
#include "controls/textsel/frmTextSample.h"
#include "platform/forms/Fonts.h"
#include "platform/forms/Foreground.h"
#include "tests/common/Allowance.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>

using namespace textseltest;
using namespace tessaly;

namespace {

struct RowListener : KvTextLineEvents {
    int focus = 0, changed = 0, option = 0, prefix = 0;
    void ReceivedFocus(int) override { ++focus; }
    void Changed(int) override { ++changed; }
    void OptionChanged(int) override { ++option; }
    void ValidatePrefix(int) override { ++prefix; }
};

void activate(QWidget* w)
{
    w->show();
    w->activateWindow();
    QApplication::setActiveWindow(w);
    ASSERT_TRUE(QTest::qWaitForWindowActive(w, testsupport::ChildProgramAllowanceMs));
}

} // namespace

TEST(TextLine, ReceivedFocusAfter100msButNotAfterAQuickCheckBoxClick)
{
    QWidget form;
    form.resize(300, 60);
    auto* row = new KvTextLine(&form);
    row->setGeometry(0, 0, 260, 20);
    RowListener l;
    row->setEvents(&l);
    activate(&form);
    row->txtPrefix->setFocus();
    // Reported 100 ms later, by the row's timer.
    EXPECT_EQ(l.focus, 0);
    EXPECT_TRUE(row->tmrFocus->isActive());
    EXPECT_EQ(row->tmrFocus->interval(), 100);
    EXPECT_TRUE(testsupport::waitUntil([&] { return l.focus == 1; }));
    // A click on the check box (focus in, then the click within the 100 ms) stops the
    // timer: no second report.
    QTest::mouseClick(row->chkValue, Qt::LeftButton);
    EXPECT_EQ(l.option, 1);
    EXPECT_FALSE(row->tmrFocus->isActive());
    QCoreApplication::processEvents();
    EXPECT_EQ(l.focus, 1);
    EXPECT_TRUE(row->Value());
    // Writes raise nothing; spaces stay real, a typed "ø" stays.
    row->Prefix(QStringLiteral(" a ø Ø "));
    row->Value(false);
    EXPECT_EQ(row->Prefix(), " a ø Ø ");
    EXPECT_EQ(l.changed + l.option, 1);
    qint32 tab = 10;
    row->SetTabOrder(tab);
    EXPECT_EQ(tab, 13);
    EXPECT_EQ(row->tabIndex[2], 12);
}

// The row's layout: the boxes 30 twips from the top, the rule at 270 and the row 300
// twips high, whatever height it was given.
TEST(TextLine, LayoutMakesTheRow300TwipsHigh)
{
    QWidget form;
    forms::useFormFont(&form); // the selector's face, as the selector gives its rows
    form.setFont(atDesignTextSize(form.font())); // at its designed size
    auto* row = new KvTextLine(&form);
    for (int h : {19, 40}) {
        row->setGeometry(0, 0, 3132 / 15, h);
        form.show();
        QApplication::processEvents();
        EXPECT_EQ(row->height() * 15, 300) << h;
        EXPECT_EQ(row->txtText->y() * 15, 30);
        EXPECT_EQ(row->Line1->y() * 15, 270);
    }
}

TEST(TextLine, FormattingStylesTheCaption)
{
    KvTextLine row;
    row.Formatting(QStringLiteral("\\C\\N"));
    EXPECT_EQ(row.lblCaption->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_FALSE(row.lblNewLine2->isHidden());
    EXPECT_TRUE(row.lblNewLine->isHidden());
    row.Formatting(QStringLiteral("\\r"));
    EXPECT_EQ(row.lblCaption->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    row.Formatting(QStringLiteral("\\b\\u"));
    EXPECT_TRUE(row.lblCaption->font().bold());
    EXPECT_TRUE(row.lblCaption->font().underline());
    EXPECT_EQ(row.lblCaption->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

TEST_F(TextSelTest, RefusedSeparatorKeepsTheFocusAndShowsItsMessage)
{
    hostSetUp(ctx);
    form->resize(500, 300);
    activate(form.get());
    KvTextLine* row = sel->row(0);
    row->txtText->setFocus();
    row->txtText->setText(QString()); // codes "\b" only: empty is refused
    services.clear();
    row->txtPrefix->setFocus();
    EXPECT_TRUE(row->txtText->hasFocus());
    const auto boxes = services.callsTo(QStringLiteral("Msgbox"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_EQ(boxes[0].args.value(0), "The separator between items must be between 1 and 5 characters long.");
    EXPECT_EQ(boxes[0].args.value(2), "Text Settings");
    // An accepted one lets the focus go.
    row->txtText->setText(QStringLiteral("; "));
    row->txtPrefix->setFocus();
    EXPECT_TRUE(row->txtPrefix->hasFocus());
    // A prefix of 41 characters is refused with its count.
    row->txtPrefix->setText(QString(41, QLatin1Char('x')));
    services.clear();
    row->chkValue->setFocus();
    EXPECT_TRUE(row->txtPrefix->hasFocus());
    ASSERT_EQ(services.callsTo(QStringLiteral("Msgbox")).size(), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox"))[0].args.value(0),
              "Prefix is limited to 40 characters, you have input 41. Please adjust.");
}

// A separator the selector refuses cancels the click that left its box: another row's
// check box clicked meanwhile keeps its state.
TEST_F(TextSelTest, RefusedSeparatorCancelsTheClickOnAnotherRow)
{
    hostSetUp(ctx);
    form->resize(500, 300);
    activate(form.get());
    KvTextLine* row0 = sel->row(0);
    KvTextLine* row1 = sel->row(1);
    ASSERT_FALSE(row1->Value());
    row0->txtText->setFocus();
    row0->txtText->setText(QStringLiteral("123456"));
    services.clear();
    QTest::mouseClick(row1->chkValue, Qt::LeftButton);
    EXPECT_FALSE(row1->Value());
    EXPECT_TRUE(row0->txtText->hasFocus());
    ASSERT_EQ(services.callsTo(QStringLiteral("Msgbox")).size(), 1);
    EXPECT_TRUE(services.callsTo(QStringLiteral("Msgbox"))[0].args.value(0).startsWith(
        "The separator between items can only be a maximum of 5 characters,"));
    // Accepted, the click toggles the box.
    row0->txtText->setText(QStringLiteral("; "));
    QTest::mouseClick(row1->chkValue, Qt::LeftButton);
    EXPECT_TRUE(row1->Value());
}

// The position bar takes no focus: its arrow moves a row only once the separator being
// edited has passed its check, so a refused separator never travels to another row.
TEST_F(TextSelTest, APositionBarStepWaitsForTheSeparatorCheck)
{
    hostSetUp(ctx);
    form->resize(500, 300);
    activate(form.get());
    KvTextLine* row0 = sel->row(0);
    row0->txtText->setFocus();
    row0->txtText->selectAll();
    QTest::keyClicks(row0->txtText, QStringLiteral("x[y]z"));
    services.clear();
    const QPoint lowerArrow(sel->vscPosition->width() / 2, sel->vscPosition->height() - 3);
    QTest::mouseClick(sel->vscPosition, Qt::LeftButton, {}, lowerArrow);
    EXPECT_EQ(captions(sel), (QStringList{"Caption", "Filename", "Keywords", "Date Taken"}));
    EXPECT_EQ(sel->row(1)->Text(), "; ");
    EXPECT_TRUE(row0->txtText->hasFocus());
    const auto boxes = services.callsTo(QStringLiteral("Msgbox"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].args.value(0).startsWith("The separator cannot hold")) << boxes[0].args.value(0);
    // Accepted, the same arrow moves the item down.
    row0->txtText->selectAll();
    QTest::keyClicks(row0->txtText, QStringLiteral("; "));
    QTest::mouseClick(sel->vscPosition, Qt::LeftButton, {}, lowerArrow);
    EXPECT_EQ(captions(sel), (QStringList{"Filename", "Caption", "Keywords", "Date Taken"}));
    EXPECT_EQ(sel->CurrentRow(), 1);
}

TEST_F(TextSelTest, PreviewOpensOnFocusFollowsTheFormAndCloses)
{
    auto* outside = new QLineEdit(form.get());
    outside->move(5, 5);
    hostSetUp(ctx);
    sel->row(0)->Value(true);
    sel->row(1)->Value(true); // "Filename": the information-text class has a sample for it
    form->resize(500, 300);
    form->move(100, 300);
    activate(form.get());
    sel->row(0)->txtPrefix->setFocus();
    ASSERT_NE(sel->preview(), nullptr);
    frmTextSample* p = sel->preview();
    EXPECT_TRUE(p->isVisible());
    // The sample values of the information-text class.
    EXPECT_TRUE(p->sampleText().contains("IMG007-23456.JPG")) << p->sampleText();
    EXPECT_FALSE(p->hasFocus());
    EXPECT_TRUE(sel->row(0)->txtPrefix->hasFocus());
    // Directly above the selector.
    const QPoint selTop = sel->mapToGlobal(QPoint(0, 0));
    EXPECT_LT(p->geometry().bottom(), selTop.y());
    EXPECT_NEAR(p->geometry().left(), selTop.x(), 2);
    // The form moves: the preview follows at the next tick of its 250 ms timer.
    const QPoint before = p->pos();
    EXPECT_TRUE(p->tmrFormPlacement->isActive());
    EXPECT_EQ(p->tmrFormPlacement->interval(), 250);
    form->move(160, 340);
    EXPECT_TRUE(testsupport::waitUntil([&] { return p->pos() - before == QPoint(60, 40); }));
    EXPECT_EQ(p->pos() - before, QPoint(60, 40));
    // The focus leaves the selector: the preview closes.
    outside->setFocus();
    EXPECT_EQ(sel->preview(), nullptr);
    // Back in, then a key closes it.
    sel->row(0)->txtPrefix->setFocus();
    ASSERT_NE(sel->preview(), nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(sel->preview(), &key);
    EXPECT_FALSE(sel->preview()->isLoaded());
    EXPECT_FALSE(sel->preview()->isVisible());
    // The next refresh loads it again.
    sel->ShowPreview();
    EXPECT_TRUE(sel->preview()->isVisible());
    // Another program in front closes it at the next tick.
    forms::setForegroundOverride(forms::Foreground{nullptr, true, {}});
    testsupport::fire(sel->preview()->tmrFormPlacement);
    forms::setForegroundOverride(std::nullopt);
    EXPECT_FALSE(sel->preview()->isVisible());
}

// A preview refresh that renders gives the keyboard focus back to the selector while the
// focus is still inside it (its window comes to the front again); a focus that is elsewhere
// stays there, and one that leaves while a row's separator is checked goes where the check
// lets it.
TEST_F(TextSelTest, ARefreshGivesTheFocusBackToTheSelector)
{
    auto* outside = new QLineEdit(form.get());
    outside->move(5, 5);
    hostSetUp(ctx);
    sel->row(1)->Value(true);
    form->resize(500, 300);
    activate(form.get());
    sel->row(0)->txtPrefix->setFocus();
    ASSERT_NE(sel->preview(), nullptr);
    QWidget other;
    activate(&other);
    sel->row(0)->txtPrefix->setText(QStringLiteral("Caption - "));
    sel->imgRestoreDefaultPrefix_Click(); // an edit: the preview renders again
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get(), testsupport::ChildProgramAllowanceMs));
    EXPECT_TRUE(sel->row(0)->txtPrefix->hasFocus());
    outside->setFocus();
    ASSERT_EQ(sel->preview(), nullptr);
    sel->ShowPreview(); // the host asks for the preview
    ASSERT_NE(sel->preview(), nullptr);
    EXPECT_TRUE(outside->hasFocus());
    // An accepted separator: its check refreshes the preview, the focus still leaves.
    KvTextLine* row = sel->row(0);
    row->txtText->setFocus();
    row->txtText->setText(QStringLiteral(", "));
    QTest::keyClick(row->txtText, Qt::Key_Space); // an edit: the preview must render again
    EXPECT_TRUE(sel->PreviewStale());
    outside->setFocus();
    EXPECT_TRUE(outside->hasFocus());
    EXPECT_EQ(sel->preview(), nullptr); // closed with the focus gone
}

TEST(TextPreview, ForegroundRule)
{
    struct Case {
        bool other, own;
        const char* title;
        bool closes;
    } const cases[] = {
        {true, false, "", true},           {false, true, "Print", false},  {false, false, "", false},
        {false, false, "· Tip", false},    {false, false, "Options", true}, {false, false, "·Tip", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(previewClosesFor(c.other, c.own, QString::fromUtf8(c.title)), c.closes) << c.title;
}

TEST(TextPreview, Placements)
{
    PreviewPlacementInput base;
    base.selLeft = 1500;
    base.selTop = 6000;
    base.selWidth = 4605;
    base.picHeight = 900;
    base.frameH = 30;
    base.frameV = 30;
    base.lineHeight = 195;
    base.workLeft = 0;
    base.workRight = 19200;
    base.scrollWidth = 255;
    base.agWidth = 300;
    base.agHeight = 195;

    PreviewPlacement p = placePreview(base); // plain: above the selector
    EXPECT_TRUE(p.ok);
    EXPECT_EQ(QRect(p.left, p.top, p.width, p.height), QRect(1485, 5010, 4635, 930));
    EXPECT_FALSE(p.scroll);

    PreviewPlacementInput high = base; // too high: scroll bar, near the top
    high.selTop = 1000;
    high.picHeight = 1500;
    p = placePreview(high);
    ASSERT_TRUE(p.ok);
    EXPECT_TRUE(p.scroll);
    EXPECT_EQ(p.top, 1000 - (4 * 195 + 100 + 30));
    EXPECT_EQ(p.height, 800);
    EXPECT_EQ(p.width, 4635 + 255);
    EXPECT_EQ(p.scrollHeight, 770);
    EXPECT_EQ(p.scrollMax, 1500 - 770);

    PreviewPlacementInput right = base; // pulled left at the right edge
    right.selLeft = 17000;
    p = placePreview(right);
    EXPECT_EQ(p.left, 19200 - 4635 - 300);

    PreviewPlacementInput left = base; // kept inside on the left
    left.selLeft = -2000;
    left.workLeft = 0;
    EXPECT_EQ(placePreview(left).left, 0);

    PreviewPlacementInput huge = high; // a scroll range beyond 16 bits
    huge.picHeight = 40000;
    EXPECT_FALSE(placePreview(huge).ok);
    PreviewPlacementInput flat = high; // a scroll bar without a line height
    flat.lineHeight = 0;
    EXPECT_FALSE(placePreview(flat).ok);
}

TEST(SmallControls, ShadeColorAndPegHole)
{
    KvPeg peg;
    EXPECT_EQ(peg.holeColour(), 0x606060u);
    struct Case {
        grenlow::OleColor back, hole;
    } const cases[] = {{0x00FF8040u, (153u << 16) | (77u << 8) | 38u},
                       {0u, 0x80000015u},
                       {0x80000005u, 0x80000015u},
                       {0x8000000Fu, 0x80000010u}};
    for (const Case& c : cases) {
        peg.BackColor(c.back);
        EXPECT_EQ(peg.holeColour(), c.hole) << std::hex << c.back;
    }
    EXPECT_EQ(ShadeColor(0x00202020u, 4.0f), 0x00808080u);
    // A press flips the value; a handler that puts it back keeps it.
    struct Keep : KvToggleEvents {
        void Click(bool& s) override { s = false; }
    } keep;
    peg.setEvents(&keep);
    QTest::mousePress(&peg, Qt::LeftButton);
    EXPECT_FALSE(peg.Value());
    peg.setEvents(nullptr);
    QTest::mousePress(&peg, Qt::LeftButton);
    EXPECT_TRUE(peg.Value());
    EXPECT_EQ(peg.size(), QSize(16, 20));
}

TEST(SmallControls, TintPicturePixels)
{
    KvArrow arrow;
    arrow.ForeColor(0x00C0C0C0u); // before any BackColor: the background stays black
    EXPECT_EQ(arrow.picHigh().pixel(0, 0), qRgb(0, 0, 0));
    arrow.BackColor(0x00202020u);
    const QImage once = arrow.picLow();
    for (int y = 0; y < once.height(); ++y)
        for (int x = 0; x < once.width(); ++x)
            ASSERT_EQ(once.pixel(x, y), qRgb(32, 32, 32)) << x << "," << y;
    arrow.BackColor(0x00202020u); // starts from the artwork again
    EXPECT_EQ(arrow.picLow(), once);
    arrow.BackColor(0x00FFFFFFu);
    EXPECT_EQ(arrow.picLow().pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_NE(arrow.picLow(), once);
    EXPECT_EQ(arrow.size(), QSize(16, 9));
}

TEST(SmallControls, ToggleButtonPropertiesAndLook)
{
    KvToggleButton b;
    b.resize(40, 18);
    EXPECT_FALSE(b.Enabled());
    const auto bag = b.writeProperties();
    ASSERT_EQ(bag.size(), 4);
    EXPECT_EQ(bag[0].first, "State");
    EXPECT_EQ(bag[1].first, "Caption");
    EXPECT_EQ(bag[2].first, "LabelFont");
    EXPECT_EQ(bag[3].first, "Enabled");

    KvToggleButton loaded;
    loaded.readProperties({{QStringLiteral("state"), true}, {QStringLiteral("caption"), QStringLiteral("b")}});
    EXPECT_TRUE(loaded.state());
    EXPECT_EQ(loaded.caption(), "b");
    EXPECT_FALSE(loaded.Enabled());
    EXPECT_FALSE(loaded.label()->isEnabled());

    struct Count : KvToggleButtonEvents {
        int n = 0;
        void Click(int) override { ++n; }
    } count;
    b.setEvents(&count);
    b.show();
    QTest::mouseClick(b.label(), Qt::LeftButton);
    QTest::mouseClick(b.label(), Qt::LeftButton);
    EXPECT_EQ(count.n, 2); // a new button's label takes clicks although Enabled reads False
    b.Enabled(false);
    QTest::mouseClick(b.label(), Qt::LeftButton);
    EXPECT_EQ(count.n, 2);
    EXPECT_FALSE(b.state());
    EXPECT_TRUE(b.edgeLinesVisible());
    b.state(true);
    EXPECT_FALSE(b.edgeLinesVisible());
    b.SetWhatsThisHelpId(30812);
    EXPECT_EQ(b.label()->property("WhatsThisHelpID").toInt(), 30812);
}

// The row's check box is as wide as the style draws its box (wider at larger text
// sizes), and the caption starts clear of it.
// The check box holds the box its style draws whole (the style sizes it by the text's
// resolution: wider than the design's, or a pixel or two higher than the text boxes at
// some text sizes), clear of the rule under the row, and the caption starts beside it.
// The row keeps its height, so the selector's pitch holds.
TEST(TextLine, CheckBoxHoldsTheStylesBoxAndTheCaptionStartsBesideIt)
{
    class BoxStyle : public QProxyStyle {
    public:
        int width = 0, height = 0; // 0: the style's own
        int pixelMetric(PixelMetric m, const QStyleOption* o, const QWidget* w) const override
        {
            if (m == PM_IndicatorWidth && width)
                return width;
            if (m == PM_IndicatorHeight && height)
                return height;
            return QProxyStyle::pixelMetric(m, o, w);
        }
    };
    const int boxes = KvTextLine::boxHeight(KvTextLine().font());
    const struct {
        const char* what;
        int width, height;
    } cases[] = {{"the style's own box", 0, 0}, {"a wider box", 21, 0}, {"a box higher than the text boxes", 0, boxes + 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QWidget form;
        form.resize(300, 60);
        BoxStyle style;
        style.width = c.width;
        style.height = c.height;
        auto* row = new KvTextLine(&form);
        row->chkValue->setStyle(&style);
        row->setGeometry(0, 0, 260, 20);
        form.show();
        QStyleOptionButton opt;
        opt.initFrom(row->chkValue);
        const QRect box = row->chkValue->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, row->chkValue);
        EXPECT_TRUE(row->chkValue->rect().contains(box)) << "box " << box.width() << 'x' << box.height() << " in "
                                                         << row->chkValue->width() << 'x' << row->chkValue->height();
        EXPECT_LT(row->chkValue->geometry().bottom(), row->Line1->y());
        EXPECT_GT(row->lblCaption->x(), row->chkValue->geometry().right());
        EXPECT_EQ(row->height(), KvTextLine::layoutHeight(row->font()));
        row->chkValue->setStyle(nullptr);
    }
}

// The prefix box's left edge as the row reports it (the selector places its heading
// there) is where the layout puts the box, in the row's own face and in one whose
// line-end marks need more than their design width.
TEST(TextLine, PrefixFieldLeftIsWhereThePrefixBoxStands)
{
    for (const int points : {0, 24}) {
        SCOPED_TRACE(points);
        KvTextLine row;
        if (points) {
            QFont f = row.font();
            f.setPointSize(points);
            row.setFont(f);
        }
        row.resize(600, row.height());
        // Asked before the layout has run at that width, and after.
        const qint32 asked = row.PrefixFieldLeft();
        QResizeEvent e(row.size(), row.size());
        QCoreApplication::sendEvent(&row, &e);
        EXPECT_EQ(asked, row.txtPrefix->x() * 15);
        EXPECT_EQ(row.PrefixFieldLeft(), row.txtPrefix->x() * 15)
            << "marks " << row.lblNewLine->width() << " and " << row.lblNewLine2->width() << " px";
    }
}

// A selector that goes while a box of one of its rows has the focus: the box gives the
// focus up as it goes, after the selector's own part has ended, and that focus change is
// no longer the selector's (its handler is not reached on what is left of it).
TEST_F(TextSelTest, GoesWhileARowHasTheFocus)
{
    hostSetUp(ctx);
    activate(form.get());
    QLineEdit* prefix = sel->row(0)->txtPrefix;
    prefix->setFocus();
    QCoreApplication::processEvents();
    ASSERT_TRUE(prefix->hasFocus());
    delete sel;
    sel = nullptr;
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
}
