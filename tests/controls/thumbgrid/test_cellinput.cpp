// The cell's input: presses, clicks, double clicks, the hover state machine, the drag
// threshold, the marker-help ring, F, F2 and the focus border, driven with real mouse
// and key events.
#include "GridFixture.h"

#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTest>

using namespace tessaly;
using gridtest::fire;
using gridtest::timer;

namespace {

class RecordingCellEvents : public KvTNEvents {
public:
    QStringList log;
    std::function<void(bool&, bool&)> flag;
    QString failIn; // the event whose handler in the host fails
    void Click(qint16& Shift) override
    {
        log.append(QStringLiteral("Click %1").arg(Shift));
        failIf(QStringLiteral("Click"));
    }
    void DblClick() override
    {
        log.append(QStringLiteral("DblClick"));
        failIf(QStringLiteral("DblClick"));
    }
    void RightMouse() override
    {
        log.append(QStringLiteral("RightMouse"));
        failIf(QStringLiteral("RightMouse"));
    }
    void failIf(const QString& event) const
    {
        if (failIn == event)
            automation::raise(automation::ErrInvalidCall, QStringLiteral("host"), QStringLiteral("host failed"));
    }
    void Hover(float& x, float& Y) override { log.append(QStringLiteral("Hover %1 %2").arg(x).arg(Y)); }
    void HoverExit() override { log.append(QStringLiteral("HoverExit")); }
    void KeyDown(qint16& KeyCode, qint16 Shift) override
    {
        log.append(QStringLiteral("KeyDown %1 %2").arg(KeyCode).arg(Shift));
    }
    void FlagImage(bool& CurrentSetting, bool& Cancel) override
    {
        log.append(QStringLiteral("FlagImage %1").arg(CurrentSetting));
        if (flag)
            flag(CurrentSetting, Cancel);
    }
    // The lines since the last take, without the modifier keys that QTest presses
    // before a key with modifiers (Shift, Ctrl and Alt arrive as keys of their own).
    QStringList take()
    {
        QStringList out;
        for (const QString& l : log)
            if (!l.startsWith(QLatin1String("KeyDown 16 ")) && !l.startsWith(QLatin1String("KeyDown 17 ")) &&
                !l.startsWith(QLatin1String("KeyDown 18 ")))
                out.append(l);
        log.clear();
        return out;
    }
};

// A cell whose editor and drag hooks are recorded.
class HookedCell : public KvTN {
public:
    QStringList hooks;
    void showEditor() { findChild<QLineEdit*>(QStringLiteral("txtDescription"))->show(); }

protected:
    void openEditor(Editor which) override
    {
        hooks.append(which == Editor::Description ? QStringLiteral("edit description") : QStringLiteral("edit subtitle"));
    }
    void startDrag() override { hooks.append(QStringLiteral("drag")); }
};

class CellInputTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    RecordingCellEvents events;
    std::unique_ptr<HookedCell> cell;
    QWidget* pic = nullptr;

    void SetUp() override
    {
        cell = std::make_unique<HookedCell>();
        cell->SetContext(&services, 1100, 5000, QStringLiteral("Lumori Test"));
        cell->SetSize(true, 100, 80, 1);
        QImage img(100, 80, QImage::Format_RGB32);
        img.fill(Qt::red);
        cell->Image(img);
        cell->setEvents(&events);
        cell->show();
        pic = cell->findChild<QWidget*>(QStringLiteral("imgTN"));
        ASSERT_EQ(pic->size(), QSize(100, 80));
    }
    void TearDown() override
    {
        cell.reset();
        setLibraryFoundation(nullptr);
    }
    QLabel* label(const char* name) const { return cell->findChild<QLabel*>(QString::fromLatin1(name)); }
    // A move over the picture at a position in twips (fractional pixels allowed).
    void moveTwips(double x, double y, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent e(QEvent::MouseMove, QPointF(x / 15.0, y / 15.0), pic->mapToGlobal(QPointF(x / 15.0, y / 15.0)),
                      Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(pic, &e);
    }
    QTimer* hoverTimer() const { return timer(cell.get(), "tmrHover"); }
};

} // namespace

TEST_F(CellInputTest, HoverStateMachine)
{
    // Margins of a 100 x 80 picture: 225 twips left and right, 180 top and bottom.
    struct Step {
        double x, y;
        Qt::MouseButtons buttons;
        bool armed;
    };
    const Step arming[] = {
        {225, 600, Qt::NoButton, false},    // on the margin: strict
        {226, 600, Qt::NoButton, true},     // inside
        {800, 600, Qt::NoButton, true},     // still inside: the countdown goes on
        {800, 600, Qt::LeftButton, false},  // a button held
        {900, 181, Qt::NoButton, true},
        {900, 180, Qt::NoButton, false},    // top margin
        {1275, 600, Qt::NoButton, false},   // right margin: 1500 - 225
        {1274, 1019, Qt::NoButton, true},   // bottom margin at 1200 - 180 = 1020
    };
    for (const Step& s : arming) {
        moveTwips(s.x, s.y, s.buttons);
        EXPECT_EQ(cell->hoverArmed(), s.armed) << s.x << "," << s.y;
    }
    // The rest: Hover at the last position, relative to the cell.
    ASSERT_TRUE(fire(hoverTimer()));
    const QPoint at = pic->pos() * 15;
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("Hover %1 %2").arg(at.x() + 1274).arg(at.y() + 1019)});
    EXPECT_TRUE(cell->hoverShown());
    // Resting on brings no second Hover; the margin itself counts as inside.
    moveTwips(225, 600);
    EXPECT_FALSE(cell->hoverArmed());
    EXPECT_TRUE(events.take().isEmpty());
    // A held button leaves the hover as it is.
    moveTwips(100, 600, Qt::LeftButton);
    EXPECT_TRUE(events.take().isEmpty());
    moveTwips(224, 600);
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("HoverExit")});
    EXPECT_FALSE(cell->hoverShown());
    // Re-entering and resting brings a new Hover.
    moveTwips(600, 600);
    ASSERT_TRUE(fire(hoverTimer()));
    EXPECT_EQ(events.take().size(), 1);
    // Leaving the picture in one jump still ends the hover.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(pic, &leave);
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("HoverExit")});
    // HoverReset lets the same cell hover again without an exit.
    moveTwips(600, 600);
    ASSERT_TRUE(fire(hoverTimer()));
    events.take();
    cell->HoverReset();
    moveTwips(600, 600);
    EXPECT_TRUE(cell->hoverArmed());
}

TEST_F(CellInputTest, PressesClicksAndDoubleClicks)
{
    // A right press on the picture: the hover ends first, then RightMouse.
    QTest::mousePress(pic, Qt::RightButton, Qt::NoModifier, QPoint(50, 40));
    QTest::mouseRelease(pic, Qt::RightButton, Qt::NoModifier, QPoint(50, 40));
    EXPECT_EQ(events.take(), (QStringList{QStringLiteral("HoverExit"), QStringLiteral("RightMouse")}));
    EXPECT_EQ(cell->lastButton(), 2);
    // A right press on the sub-title or the cross raises nothing.
    QTest::mousePress(label("lblSubTitle"), Qt::RightButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(events.take().isEmpty());
    // A left click after a right press still clicks, with the press's modifiers.
    QTest::mouseClick(pic, Qt::LeftButton, Qt::ShiftModifier | Qt::ControlModifier, QPoint(50, 40));
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("Click 3")});
    EXPECT_TRUE(cell->hoverShown());
    QTest::mouseClick(cell.get(), Qt::LeftButton, Qt::AltModifier, QPoint(1, 1));
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("Click 4")});
    // Double clicks: the picture's ends the hover first; the surface's does not; a
    // label's opens its editor.
    QTest::mouseDClick(pic, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40));
    EXPECT_EQ(events.take(), (QStringList{QStringLiteral("HoverExit"), QStringLiteral("DblClick")}));
    QTest::mouseDClick(cell.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1, 1));
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("DblClick")});
    QTest::mouseDClick(label("lblDescription"), Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_TRUE(events.take().isEmpty());
    EXPECT_EQ(cell->hooks, QStringList{QStringLiteral("edit description")});
}

TEST_F(CellInputTest, AFailureInThePicturesHandlersIsReportedUnderTheirNames)
{
    struct Case {
        const char* event;
        std::function<void()> act;
        const char* source;
    } cases[] = {
        {"RightMouse",
         [&] {
             QTest::mousePress(pic, Qt::RightButton, Qt::NoModifier, QPoint(50, 40));
             QTest::mouseRelease(pic, Qt::RightButton, Qt::NoModifier, QPoint(50, 40));
         },
         "Tessaly/KvTN/imgTN_MouseDown"},
        {"Click", [&] { QTest::mouseClick(pic, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40)); },
         "Tessaly/KvTN/imgTN_Click"},
        {"DblClick", [&] { QTest::mouseDClick(pic, Qt::LeftButton, Qt::NoModifier, QPoint(50, 40)); },
         "Tessaly/KvTN/imgTN_DblClick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        services.clear();
        events.failIn = QString::fromLatin1(c.event);
        c.act();
        EXPECT_TRUE(events.take().join(u'|').contains(QString::fromLatin1(c.event)));
        // The handler that reports is the picture's own, after what the failure passed.
        const QList<testsupport::RecordingServices::Call> preserved =
            services.callsTo(QStringLiteral("AppErrorPreserve"));
        ASSERT_FALSE(preserved.isEmpty());
        EXPECT_EQ(preserved.last().args.at(0), QString::fromLatin1(c.source));
        EXPECT_FALSE(services.callsTo(QStringLiteral("AppErrorLog")).isEmpty());
    }
}

TEST_F(CellInputTest, SecondClickRule)
{
    QLabel* desc = label("lblDescription");
    QLabel* sub = label("lblSubTitle");
    QTest::mouseClick(desc, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(cell->lastClickedLabel(), QStringLiteral("lblDescription"));
    QTest::mouseClick(pic, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5)); // does not break the rule
    QTest::mouseClick(desc, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(cell->hooks, QStringList{QStringLiteral("edit description")});
    EXPECT_TRUE(cell->lastClickedLabel().isEmpty());
    cell->hooks.clear();
    // The other label moves the rule; a focus arriving empties it.
    QTest::mouseClick(desc, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    QTest::mouseClick(sub, Qt::LeftButton, Qt::NoModifier, QPoint(2, 2));
    EXPECT_EQ(cell->lastClickedLabel(), QStringLiteral("lblSubTitle"));
    EXPECT_TRUE(cell->hooks.isEmpty());
    QFocusEvent in(QEvent::FocusIn);
    QCoreApplication::sendEvent(cell.get(), &in);
    EXPECT_TRUE(cell->lastClickedLabel().isEmpty());
    // Every click raised Click.
    EXPECT_EQ(events.take().size(), 5);
}

TEST_F(CellInputTest, DragStartsBeyond150Twips)
{
    QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    moveTwips(150 + 150, 150, Qt::LeftButton); // 150 twips away
    EXPECT_TRUE(cell->hooks.isEmpty());
    moveTwips(150 + 151, 150, Qt::LeftButton);
    EXPECT_EQ(cell->hooks, QStringList{QStringLiteral("drag")});
    cell->hooks.clear();
    // A left-button move without a recorded press (after a move without buttons) starts at once.
    moveTwips(600, 600);
    moveTwips(601, 600, Qt::LeftButton);
    EXPECT_EQ(cell->hooks, QStringList{QStringLiteral("drag")});
    cell->hooks.clear();
    // With the editor open, moves neither hover nor drag.
    cell->showEditor();
    QTest::mousePress(pic, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    moveTwips(900, 900, Qt::LeftButton);
    moveTwips(600, 600);
    EXPECT_TRUE(cell->hooks.isEmpty());
    EXPECT_FALSE(cell->hoverArmed());
}

TEST_F(CellInputTest, MarkerHelpRing)
{
    cell->marker(1);
    const int h = cell->height();
    struct Case {
        QPoint at;
        bool armed;
    };
    const Case cases[] = {{{10, h - 10}, true}, {{6, h}, false}, {{30, h}, false}, {{29, h}, true}, {{40, h - 40}, false}};
    for (const Case& c : cases) {
        QTest::mouseMove(cell.get(), c.at);
        QMouseEvent e(QEvent::MouseMove, QPointF(c.at), cell->mapToGlobal(QPointF(c.at)), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(cell.get(), &e);
        EXPECT_EQ(cell->markerHelpArmed(), c.armed) << c.at.x() << "," << c.at.y();
    }
    QMouseEvent e(QEvent::MouseMove, QPointF(10, h - 10), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell.get(), &e);
    ASSERT_TRUE(fire(timer(cell.get(), "tmrMarkerHelp")));
    EXPECT_TRUE(cell->markerHelpShown());
    QMouseEvent far(QEvent::MouseMove, QPointF(60, 5), QPointF(), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(cell.get(), &far);
    EXPECT_FALSE(cell->markerHelpShown());
}

TEST_F(CellInputTest, KeysFlagAndEditorKeys)
{
    // F with no answer: nothing changes.
    QTest::keyClick(cell.get(), Qt::Key_F);
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("FlagImage 0")});
    EXPECT_FALSE(cell->flagShown());
    // Answered: the flag shows and bit 4 joins the markers.
    cell->marker(1);
    events.flag = [](bool& current, bool& cancel) {
        current = true;
        cancel = false;
    };
    QTest::keyClick(cell.get(), Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(events.take(), QStringList{QStringLiteral("FlagImage 0")});
    EXPECT_TRUE(cell->flagShown());
    EXPECT_EQ(cell->marker(), 5);
    // The flag is drawn large enough to see.
    QLabel* flag = label("lblFlagged");
    EXPECT_GE(flag->width(), 8);
    EXPECT_GE(flag->height(), 10);
    // F2 opens the editor of the mode: the file name, else the sub-title.
    QTest::keyClick(cell.get(), Qt::Key_F2);
    EXPECT_EQ(cell->hooks, QStringList{QStringLiteral("edit subtitle")});
    cell->DescriptionIsFilename(true);
    QTest::keyClick(cell.get(), Qt::Key_F2);
    EXPECT_EQ(cell->hooks.last(), QStringLiteral("edit description"));
    EXPECT_TRUE(events.take().isEmpty());
    // Other keys go to the grid with the modifier mask.
    QTest::keyClick(cell.get(), Qt::Key_Right, Qt::ShiftModifier | Qt::AltModifier);
    QTest::keyClick(cell.get(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(events.take(), (QStringList{QStringLiteral("KeyDown 39 5"), QStringLiteral("KeyDown 36 2")}));
    // Keys without a code, and every key while the editor is open, raise nothing.
    QTest::keyClick(cell.get(), Qt::Key_Launch0);
    cell->showEditor();
    QTest::keyClick(cell.get(), Qt::Key_Right);
    QTest::keyClick(cell.get(), Qt::Key_F);
    EXPECT_TRUE(events.take().isEmpty());
}

TEST_F(CellInputTest, HasFocusBorder)
{
    cell->HasFocus(true);
    EXPECT_EQ(cell->frameStyle(), QFrame::Box | QFrame::Plain);
    cell->HasFocus(false);
    EXPECT_EQ(cell->frameStyle(), int(QFrame::NoFrame));
    cell->HasFocus(true);
    cell->RemoveFocusIndicator();
    EXPECT_EQ(cell->frameStyle(), int(QFrame::NoFrame));
}
