// The grid driven offscreen by a recording host: layout and cell pool, the request
// order of a fill, shifts, stops, pause and resume, huge lists, markers and colours.
#include "GridFixture.h"

#include "controls/Tessaly30.h"
#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/modules/Utilities.h"
#include "controls/thumbgrid/grid/GridGeometry.h"

#include <QLabel>
#include <QMetaObject>

using namespace tessaly;
using namespace gridtest;

// ---- layout and cell pool ----

TEST_F(GridTest, LayoutForSeveralSizes)
{
    const qint32 cw = grid->cellWidth();
    const qint32 ch = grid->cellHeight();
    ASSERT_GT(cw, 0);
    ASSERT_EQ(cw, grid->cell(0)->Width());
    // The deferred tick runs only when the test fires it: on a loaded machine the
    // message-loop turn after a resize can outlast its 10 ms.
    tick()->setInterval(600000);
    for (QSize px : {QSize(640, 480), QSize(50, 40), QSize(780, 300), QSize(333, 560), QSize(200, 150)}) {
        grid->resize(px);
        QCoreApplication::processEvents();
        const gridgeometry::Page p = gridgeometry::page(px.width() * 15, px.height() * 15, 255, cw, ch);
        EXPECT_EQ(grid->columns(), p.Columns) << px.width();
        EXPECT_EQ(grid->rows(), p.Rows) << px.height();
        EXPECT_EQ(grid->visibleCells(), p.Columns * p.Rows);
        EXPECT_GE(grid->cellCount(), grid->visibleCells());
        for (qint32 i = 0; i < grid->visibleCells(); ++i) {
            const QPoint twips = gridgeometry::cellPosition(i, p, cw, ch);
            EXPECT_EQ(grid->cell(i)->pos(), QPoint(forms::twipsToPixels(twips.x()), forms::twipsToPixels(twips.y())))
                << i;
            EXPECT_TRUE(grid->cell(i)->isHidden()) << i; // shown again by the fill
        }
        // The scroll bar stands at the right edge, the whole inner height.
        EXPECT_EQ(bar()->geometry(), QRect(px.width() - 17, 0, 17, px.height()));
        EXPECT_EQ(host.take(), QStringList{QStringLiteral("MakeVisible")});
        EXPECT_EQ(grid->nextFunction(), fnSetScrollBar);
        EXPECT_TRUE(tick()->isActive());
        settle();
        host.take();
    }
}

TEST_F(GridTest, CellPoolGrowsAndShrinksOnResizeCompleted)
{
    page(4, 3);
    EXPECT_EQ(grid->cellCount(), 12);
    // Each loaded cell has the grid's settings.
    KvTN* last = grid->cell(11);
    EXPECT_EQ(last->size(), grid->cell(0)->size());
    EXPECT_EQ(last->BackColor(), 0x00FFFFFFu);
    EXPECT_TRUE(last->descriptionIsFilename());
    EXPECT_EQ(last->markerColor(), 0x8000000Du);

    page(2, 2);
    EXPECT_EQ(grid->cellCount(), 12); // surplus kept, hidden
    for (qint32 i = 4; i < 12; ++i)
        EXPECT_TRUE(grid->cell(i)->isHidden());
    page(3, 3);
    EXPECT_EQ(grid->cellCount(), 12); // reused
    grid->ResizeCompleted();
    EXPECT_EQ(grid->cellCount(), 9);

    // A scroll-bar height adjustment shortens the bar but not the rows.
    grid->ScrollHeightAdjust(300);
    grid->Resizing(false);
    EXPECT_EQ(grid->rows(), 3);
    EXPECT_EQ(bar()->height(), grid->height() - 20);
    settle();
    host.take();

    // While Resizing is set nothing moves; clearing it lays out once.
    grid->Resizing(true);
    const QRect barBefore = bar()->geometry();
    grid->resize(640, 480);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->columns(), 3);
    EXPECT_EQ(bar()->geometry(), barBefore);
    EXPECT_TRUE(host.take().isEmpty());
    grid->Resizing(false);
    EXPECT_GT(grid->columns(), 3);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("MakeVisible")});
}

TEST_F(GridTest, NothingIsLaidOutBeforeTheCellSize)
{
    KvTNContainer fresh;
    fresh.setEvents(&host);
    fresh.SetContext(&services, 0, 0, QStringLiteral("Lumori Test"));
    fresh.resize(300, 200);
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fresh.cellCount(), 1);
    EXPECT_EQ(fresh.visibleCells(), 0);
    EXPECT_EQ(fresh.scrollBar()->x(), 300 - 17);
    EXPECT_TRUE(fresh.scrollBar()->isHidden());
    fresh.ResizeCompleted(); // nothing to unload before a layout
    EXPECT_EQ(fresh.cellCount(), 1);
    EXPECT_TRUE(host.take().isEmpty());
    setLibraryFoundation(&services);
}

TEST_F(GridTest, OutOfMemoryAsksAndRetriesOrAbandons)
{
    // Loading a cell runs out of memory once: Retry loads it again.
    struct Starved : testsupport::RecordingServices {
        mutable int failures = 0;
        QString HelpLocation() const override
        {
            if (failures > 0) {
                --failures;
                throw std::bad_alloc();
            }
            return {};
        }
    } starved;
    starved.windowsScheme = true;
    grid->SetContext(&starved, 1000, 5000, QStringLiteral("Lumori Test"));
    page(2, 1);
    grid->ResizeCompleted();
    starved.clear();
    starved.failures = 1;
    starved.msgboxAnswers.push_back(4); // Retry
    page(3, 2);
    ASSERT_EQ(starved.count(QStringLiteral("Msgbox")), 1);
    const QStringList args = starved.callsTo(QStringLiteral("Msgbox")).front().args;
    EXPECT_EQ(args.at(0), QStringLiteral("Out of memory displaying thumbnails.\r\n\r\n"
                                         "Either free up some memory by quitting other applications and respond: "
                                         "Retry\r\nor abandon loading this form: Cancel"));
    EXPECT_EQ(args.at(1), QStringLiteral("5"));
    EXPECT_EQ(args.at(2), QStringLiteral("Out of memory for thumbnails"));
    EXPECT_EQ(grid->cellCount(), 6);

    // Cancel gives up the loaded cells and tells the host; the grid stays usable.
    grid->ResizeCompleted();
    starved.failures = 1;
    starved.msgboxAnswers.push_back(2);
    grid->resize(640, 480);
    QCoreApplication::processEvents();
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("OutOfMemory")});
    EXPECT_EQ(grid->cellCount(), 1);
    EXPECT_EQ(grid->visibleCells(), 0);
    EXPECT_FALSE(tick()->isActive());
    page(3, 2);
    EXPECT_EQ(grid->cellCount(), 6);
    grid->ImageCount(10);
    settle();
    EXPECT_EQ(host.take(), requests(0, 5) << QStringLiteral("AdviseVisibleRange 0 6"));
    grid->SetContext(&services, 1000, 5000, QStringLiteral("Lumori Test"));
}

// ---- the fill ----

TEST_F(GridTest, FillRequestsThePageInOrder)
{
    page(4, 3);
    QList<Qt::CursorShape> pointer;
    host.beforeAnswer = [&](qint32) { pointer.append(grid->cursor().shape()); };
    grid->ImageCount(30);
    EXPECT_TRUE(host.take().isEmpty()); // deferred
    EXPECT_TRUE(fire(tick()));
    EXPECT_EQ(host.take(), requests(0, 11) << QStringLiteral("AdviseVisibleRange 0 12"));
    EXPECT_EQ(captions(), expectedCaptions(0, 30));
    EXPECT_EQ(pointer, QList<Qt::CursorShape>(12, Qt::WaitCursor)); // the hourglass while filling
    host.beforeAnswer = nullptr;
    EXPECT_FALSE(tick()->isActive());
    EXPECT_FALSE(grid->populating());
    EXPECT_EQ(grid->filledFirstImage(), 0);
    EXPECT_EQ(grid->cursor().shape(), Qt::ArrowCursor); // the default pointer again
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->maximum(), 18);
    EXPECT_EQ(bar()->singleStep(), 4);
    EXPECT_EQ(bar()->pageStep(), 12);

    // A list shorter than the page: the cells after its end stay hidden.
    grid->ImageCount(5);
    settle();
    EXPECT_EQ(host.take(), requests(0, 4) << QStringLiteral("AdviseVisibleRange 0 5"));
    EXPECT_EQ(captions(), expectedCaptions(0, 5));
    EXPECT_TRUE(bar()->isHidden());

    // An empty list: no request, the range (0, 0).
    grid->ImageCount(0);
    settle();
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("AdviseVisibleRange 0 0")});
    EXPECT_EQ(captions(), expectedCaptions(0, 0));

    // A host that never answers leaves its cells hidden; the range is still advised.
    host.answer = false;
    grid->ImageCount(3);
    settle();
    EXPECT_EQ(host.take(), requests(0, 2) << QStringLiteral("AdviseVisibleRange 0 3"));
    EXPECT_EQ(captions(), expectedCaptions(0, 0));
    // It may answer later.
    grid->SetTN(1, &host.thumb, QStringLiteral("late"), 0);
    EXPECT_EQ(captions().at(1), QStringLiteral("late"));
    // A sub-title, and Null for none.
    grid->SetTN(2, &host.thumb, QStringLiteral("late"), 0, QStringLiteral("Holiday"));
    EXPECT_EQ(grid->cell(2)->SubTitle(), QStringLiteral("Holiday"));
    grid->SetTN(2, &host.thumb, QStringLiteral("late"), 0, QVariant::fromValue(nullptr));
    EXPECT_EQ(grid->cell(2)->SubTitle(), QString());
}

TEST_F(GridTest, RepaintRefillsAndNewListsStartAtTheTop)
{
    page(4, 3);
    list(100);
    scrollTo(40);
    settle();
    host.take();
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(40, 51) << QStringLiteral("AdviseVisibleRange 40 52"));
    grid->ImageCount(100);
    settle();
    EXPECT_EQ(host.take(), requests(0, 11) << QStringLiteral("AdviseVisibleRange 0 12"));
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(GridTest, SmallScrollsShiftTheCellsBothWays)
{
    page(4, 3);
    list(100);
    const qint64 keyOfPicture5 = grid->cell(5)->Image().cacheKey();
    // One row down: the cells move up, only the new last row is asked for.
    bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(bar()->value(), 4);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(12, 15) << QStringLiteral("AdviseVisibleRange 4 16"));
    EXPECT_EQ(captions(), expectedCaptions(4, 100));
    EXPECT_EQ(grid->cell(1)->Image().cacheKey(), keyOfPicture5); // moved by reference

    // One row up: the top row is asked for, the others move down.
    bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(0, 3) << QStringLiteral("AdviseVisibleRange 0 12"));
    EXPECT_EQ(captions(), expectedCaptions(0, 100));

    // A step that is not a whole row (a dragged thumb).
    scrollTo(7);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(12, 18) << QStringLiteral("AdviseVisibleRange 7 19"));
    EXPECT_EQ(captions(), expectedCaptions(7, 100));
    scrollTo(2);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(2, 6) << QStringLiteral("AdviseVisibleRange 2 14"));
    EXPECT_EQ(captions(), expectedCaptions(2, 100));

    // Exactly one page refills every cell.
    bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(bar()->value(), 14);
    settle();
    EXPECT_EQ(host.take(), requests(14, 25) << QStringLiteral("AdviseVisibleRange 14 26"));
    EXPECT_EQ(captions(), expectedCaptions(14, 100));

    // Several changes before the tick merge into one fill of the last page.
    scrollTo(18);
    scrollTo(22);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(26, 33) << QStringLiteral("AdviseVisibleRange 22 34"));
    EXPECT_EQ(captions(), expectedCaptions(22, 100));
}

TEST_F(GridTest, ShiftAtTheEndOfAShortList)
{
    page(4, 3);
    list(14);
    EXPECT_EQ(bar()->maximum(), 2);
    scrollTo(2);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(12, 13) << QStringLiteral("AdviseVisibleRange 2 14"));
    EXPECT_EQ(captions(), expectedCaptions(2, 14));
}

// ---- stopping outdated fills ----

TEST_F(GridTest, AJumpInTheMiddleOfAFillCancelsIt)
{
    page(4, 3);
    list(100);
    scrollTo(40);
    settle();
    host.take();
    // The host's answer to picture 43 lets the message loop run a page jump.
    host.beforeAnswer = [&](qint32 id) {
        if (id == 43)
            QMetaObject::invokeMethod(bar(), [this] { bar()->setValue(60); }, Qt::QueuedConnection);
    };
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(40, 43)); // stopped after the request under way; no range
    EXPECT_FALSE(grid->populating());
    EXPECT_EQ(grid->filledFirstImage(), -1);
    EXPECT_EQ(grid->cursor().shape(), Qt::ArrowCursor);
    host.beforeAnswer = nullptr;
    settle();
    EXPECT_EQ(host.take(), requests(60, 71) << QStringLiteral("AdviseVisibleRange 60 72"));
    EXPECT_EQ(captions(), expectedCaptions(60, 100));
}

TEST_F(GridTest, ABackwardStepOfAnySizeCancels)
{
    page(4, 3);
    list(100);
    scrollTo(40);
    settle();
    host.take();
    host.afterAnswer = [&](qint32 id) {
        if (id == 41)
            bar()->setValue(39);
    };
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(40, 41));
    host.afterAnswer = nullptr;
    settle();
    // The stopped fill left nothing to reuse: every cell is asked for.
    EXPECT_EQ(host.take(), requests(39, 50) << QStringLiteral("AdviseVisibleRange 39 51"));
    EXPECT_EQ(captions(), expectedCaptions(39, 100));
}

TEST_F(GridTest, APendingPageStopsTheFillUnlessOneRowIsLeft)
{
    page(4, 3);
    list(100);
    // A short step forward at picture 2 (nine cells left): the fill stops.
    host.afterAnswer = [&](qint32 id) {
        if (id == 2)
            bar()->setValue(4);
    };
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(0, 2));
    host.afterAnswer = nullptr;
    settle();
    EXPECT_EQ(host.take(), requests(4, 15) << QStringLiteral("AdviseVisibleRange 4 16"));

    // The same at picture 11 (the last row under way): the fill completes, then the
    // next page follows as a shift.
    scrollTo(0);
    settle();
    host.take();
    host.afterAnswer = [&](qint32 id) {
        if (id == 11)
            bar()->setValue(8);
    };
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(0, 11) << QStringLiteral("AdviseVisibleRange 0 12"));
    host.afterAnswer = nullptr;
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(12, 19) << QStringLiteral("AdviseVisibleRange 8 20"));
    EXPECT_EQ(captions(), expectedCaptions(8, 100));
}

TEST_F(GridTest, ATickThatMeetsAFillWaitsAndSlowsDown)
{
    page(4, 3);
    list(100);
    host.afterAnswer = [&](qint32 id) {
        if (id == 1) {
            grid->ModifyImageCount(100); // keeps the page, only stores the count
            grid->WakeUp();              // starts the tick
            fire(tick());                // which meets the running fill
        }
    };
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(0, 1));
    EXPECT_TRUE(tick()->isActive());
    EXPECT_EQ(tick()->interval(), 50);
    host.afterAnswer = nullptr;
    settle();
    EXPECT_EQ(host.take(), requests(0, 11) << QStringLiteral("AdviseVisibleRange 0 12"));
    EXPECT_EQ(tick()->interval(), 50);
}

TEST_F(GridTest, CancelImageLoadAndShutDownStopAFill)
{
    page(4, 3);
    list(100);
    EXPECT_TRUE(grid->CancelImageLoad()); // idle
    bool answer = true;
    host.afterAnswer = [&](qint32 id) {
        if (id == 3)
            answer = grid->CancelImageLoad();
    };
    grid->Repaint(); // the fill clears the idle cancel
    EXPECT_FALSE(answer);
    EXPECT_EQ(host.take(), requests(0, 3));
    EXPECT_TRUE(grid->CancelImageLoad());

    host.afterAnswer = [&](qint32 id) {
        if (id == 5)
            grid->ShutDown();
    };
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(0, 5));
    host.afterAnswer = nullptr;
}

TEST_F(GridTest, HibernateAndWakeUp)
{
    page(4, 3);
    list(100);
    // Hibernating inside a fill stops it and the deferred work.
    host.afterAnswer = [&](qint32 id) {
        if (id == 20)
            grid->Hibernate();
    };
    bar()->setValue(20);
    EXPECT_TRUE(fire(tick()));
    EXPECT_EQ(host.take(), requests(20, 20));
    EXPECT_TRUE(grid->hibernating());
    EXPECT_FALSE(tick()->isActive());
    host.afterAnswer = nullptr;

    // A layout while hibernating places the cells but asks for nothing.
    page(4, 3);
    grid->resize(grid->width() + 1, grid->height());
    QCoreApplication::processEvents();
    EXPECT_FALSE(tick()->isActive());
    EXPECT_TRUE(host.take().contains(QStringLiteral("MakeVisible")));

    // WakeUp fills the page anew, completely.
    grid->WakeUp();
    EXPECT_FALSE(grid->hibernating());
    settle();
    EXPECT_EQ(host.take(), requests(20, 31) << QStringLiteral("AdviseVisibleRange 20 32"));
    EXPECT_EQ(captions(), expectedCaptions(20, 100));
}

// ---- lists of any length ----

TEST_F(GridTest, AMillionPicturesAtTheScrollBarEdges)
{
    page(4, 3);
    grid->ImageCount(1000000);
    settle();
    EXPECT_EQ(host.take(), requests(0, 11) << QStringLiteral("AdviseVisibleRange 0 12"));
    EXPECT_EQ(bar()->maximum(), 999988);
    EXPECT_EQ(bar()->singleStep(), 4);
    EXPECT_EQ(bar()->pageStep(), 12);
    EXPECT_EQ(grid->scrollMultiplier(), 1);

    // Nothing happens above the top.
    bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_FALSE(tick()->isActive());

    // The bottom: the last twelve pictures.
    bar()->triggerAction(QAbstractSlider::SliderToMaximum);
    settle();
    EXPECT_EQ(host.take(), requests(999988, 999999) << QStringLiteral("AdviseVisibleRange 999988 1000000"));
    EXPECT_EQ(captions(), expectedCaptions(999988, 1000000));
    bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_FALSE(tick()->isActive());

    // A row and a page up from the bottom, and back: no picture is stepped over.
    bar()->triggerAction(QAbstractSlider::SliderSingleStepSub);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(999984, 999987) << QStringLiteral("AdviseVisibleRange 999984 999996"));
    bar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    settle();
    EXPECT_EQ(host.take(), requests(999972, 999983) << QStringLiteral("AdviseVisibleRange 999972 999984"));
    bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    settle();
    EXPECT_EQ(host.take(), requests(999988, 999999) << QStringLiteral("AdviseVisibleRange 999988 1000000"));

    // Across the old 16-bit limit every step lands on the next row or page: walking
    // by pages and rows covers every picture.
    grid->ImageCount(40000);
    settle();
    scrollTo(32748);
    settle();
    host.take();
    QList<qint32> seen;
    for (int step = 0; step < 6; ++step) {
        for (qint32 i = 0; i < 12; ++i)
            seen.append(grid->firstVisibleImage() + i);
        EXPECT_EQ(captions(), expectedCaptions(grid->firstVisibleImage(), 40000));
        bar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        settle();
    }
    for (qint32 i = 0; i < seen.size(); ++i)
        ASSERT_EQ(seen.at(i), 32748 + i);
    bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    settle();
    EXPECT_EQ(grid->firstVisibleImage(), 32748 + 6 * 12 + 4);
    EXPECT_EQ(captions(), expectedCaptions(32748 + 76, 40000));
}

TEST_F(GridTest, DraggingTheThumbShowsTheFileName)
{
    page(4, 3);
    list(40000);
    host.take();
    bar()->setSliderDown(true);
    bar()->setSliderPosition(100);
    EXPECT_EQ(host.take(), QStringList{QStringLiteral("getFileName 100")});
    auto* hint = grid->findChild<QWidget*>(QStringLiteral("PicPosition"));
    ASSERT_NE(hint, nullptr);
    EXPECT_FALSE(hint->isHidden());
    EXPECT_LT(hint->geometry().right(), bar()->x());
    EXPECT_TRUE(timer(grid.get(), "tmrScrollHint")->isActive());
    EXPECT_EQ(bar()->value(), 0); // the page changes only when the thumb is let go
    bar()->setSliderDown(false);
    EXPECT_EQ(bar()->value(), 100);
    EXPECT_TRUE(hint->isHidden());
    settle();
    EXPECT_EQ(host.take(), requests(100, 111) << QStringLiteral("AdviseVisibleRange 100 112"));

    // The hint goes after its time.
    bar()->setSliderDown(true);
    bar()->setSliderPosition(200);
    EXPECT_FALSE(hint->isHidden());
    fire(timer(grid.get(), "tmrScrollHint"));
    EXPECT_TRUE(hint->isHidden());
    EXPECT_TRUE(services.logLines.contains(QStringLiteral("Tessaly/KvTNContainer/tmrScrollHint_Timer")));
}

TEST_F(GridTest, ModifyImageCountKeepsThePage)
{
    page(4, 3);
    list(100);
    scrollTo(40);
    settle();
    host.take();
    grid->ModifyImageCount(90);
    EXPECT_FALSE(tick()->isActive());
    EXPECT_EQ(grid->ImageCount(), 90);
    EXPECT_EQ(grid->firstVisibleImage(), 40);
    EXPECT_EQ(bar()->maximum(), 78);
    // Shrunk within a page the bar goes; grown beyond a page it comes back.
    grid->ModifyImageCount(10);
    EXPECT_TRUE(bar()->isHidden());
    grid->ModifyImageCount(50);
    EXPECT_FALSE(bar()->isHidden());
    EXPECT_EQ(bar()->maximum(), 38);
    EXPECT_TRUE(host.take().isEmpty());
}

// ---- faults that must not come back ----

TEST_F(GridTest, ANewListOrClearAlwaysRefillsEveryCell)
{
    page(4, 3);
    list(100);
    // A new list and a short scroll before the tick: the set-up still runs and every
    // cell is asked for again.
    host.list = QStringLiteral("new");
    grid->ImageCount(50);
    bar()->setValue(4);
    settle();
    EXPECT_EQ(host.take(), requests(4, 15) << QStringLiteral("AdviseVisibleRange 4 16"));
    EXPECT_EQ(captions(), expectedCaptions(4, 50, QStringLiteral("new")));
    EXPECT_EQ(bar()->maximum(), 38);

    // A new list, then Hibernate and WakeUp before the tick.
    host.list = QStringLiteral("third");
    grid->ImageCount(30);
    grid->Hibernate();
    grid->WakeUp();
    settle();
    EXPECT_EQ(host.take(), requests(0, 11) << QStringLiteral("AdviseVisibleRange 0 12"));
    EXPECT_EQ(captions(), expectedCaptions(0, 30, QStringLiteral("third")));
    EXPECT_EQ(bar()->maximum(), 18);

    // Clear, then a short scroll.
    grid->Clear();
    EXPECT_EQ(captions(), QStringList(12, QStringLiteral("-")));
    bar()->setValue(4);
    settle();
    EXPECT_EQ(host.take(), requests(4, 15) << QStringLiteral("AdviseVisibleRange 4 16"));
    EXPECT_EQ(captions(), expectedCaptions(4, 30, QStringLiteral("third")));
}

TEST_F(GridTest, AStepBackAfterTheListShrankHidesTheCellsBeyondItsEnd)
{
    page(4, 3);
    list(14);
    scrollTo(2);
    settle();
    EXPECT_EQ(captions(), expectedCaptions(2, 14));
    host.take();
    // A row back is asked for, then the list loses its last two pictures before the
    // tick: the page from picture 1 holds eleven pictures, and the twelfth cell, which
    // showed picture 13, shows nothing.
    bar()->setValue(1);
    grid->ModifyImageCount(12);
    settle();
    EXPECT_EQ(host.take(), QStringList({QStringLiteral("MakeInVisible"), QStringLiteral("MakeVisible")})
                               << requests(1, 1) << QStringLiteral("AdviseVisibleRange 1 12"));
    EXPECT_EQ(captions(), expectedCaptions(1, 12));
}

TEST_F(GridTest, AnErrorInAFillIsReportedAndTheGridFillsAgain)
{
    page(4, 3);
    list(100);
    host.beforeAnswer = [&](qint32 id) {
        if (id == 14)
            automation::raise(automation::ErrInvalidCall, QStringLiteral("host"), QStringLiteral("host failed"));
    };
    services.clear();
    bar()->setValue(12);
    EXPECT_TRUE(fire(tick()));
    EXPECT_EQ(host.take(), requests(12, 14));
    // Reported once, at the tick; passed on by the fill with its call history.
    const QList<testsupport::RecordingServices::Call> preserved = services.callsTo(QStringLiteral("AppErrorPreserve"));
    ASSERT_EQ(preserved.size(), 2);
    EXPECT_EQ(preserved.at(0).args.at(0), QStringLiteral("Tessaly/KvTNContainer/PopulateImages"));
    EXPECT_EQ(preserved.at(1).args.at(0), QStringLiteral("Tessaly/KvTNContainer/tmrNextFunction_Timer"));
    EXPECT_EQ(preserved.at(1).args.at(3), QStringLiteral("5 - host failed"));
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorLog")).last().args,
              QStringList({QStringLiteral("True"), QStringLiteral("True"), QStringLiteral("False")}));
    EXPECT_FALSE(grid->populating());
    EXPECT_EQ(grid->filledFirstImage(), -1);
    EXPECT_EQ(grid->cursor().shape(), Qt::ArrowCursor);
    EXPECT_FALSE(tick()->isActive());

    host.beforeAnswer = nullptr;
    bar()->setValue(16); // a short step: the half-filled page is not reused
    settle();
    EXPECT_EQ(host.take(), requests(16, 27) << QStringLiteral("AdviseVisibleRange 16 28"));
    EXPECT_EQ(captions(), expectedCaptions(16, 100));

    // An error in a direct Repaint is reported there, and the grid fills again.
    host.beforeAnswer = [&](qint32 id) {
        if (id == 17)
            throw std::bad_alloc();
    };
    services.clear();
    grid->Repaint();
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).last().args.at(0),
              QStringLiteral("Tessaly/KvTNContainer/Repaint"));
    EXPECT_FALSE(grid->populating());
    host.beforeAnswer = nullptr;
    host.take();
    grid->Repaint();
    EXPECT_EQ(host.take(), requests(16, 27) << QStringLiteral("AdviseVisibleRange 16 28"));
}

TEST_F(GridTest, SetTNOutsideTheVisiblePageIsIgnored)
{
    page(4, 3);
    list(100);
    page(2, 2); // cells 4 .. 11 stay loaded until ResizeCompleted
    list(100);
    ASSERT_EQ(grid->cellCount(), 12);
    scrollTo(10);
    settle();
    host.take();
    for (qint32 id : {9, 14, 20, 21, -1}) // before the page, surplus cells, beyond them
        grid->SetTN(id, &host.thumb, QStringLiteral("stray"), 7);
    for (qint32 i = 0; i < grid->cellCount(); ++i)
        EXPECT_NE(grid->cell(i)->description(), QStringLiteral("stray")) << i;
    for (qint32 i = 4; i < 12; ++i)
        EXPECT_TRUE(grid->cell(i)->isHidden()) << i;
    // Beyond the end of the list.
    list(3);
    grid->SetTN(3, &host.thumb, QStringLiteral("stray"), 0);
    EXPECT_TRUE(grid->cell(3)->isHidden());
    // A missing thumbnail is reported; the cell stays as it was.
    services.clear();
    grid->SetTN(1, nullptr, QStringLiteral("no picture"), 0);
    EXPECT_EQ(services.callsTo(QStringLiteral("AppErrorPreserve")).front().args.at(0),
              QStringLiteral("Tessaly/KvTNContainer/SetTN"));
    EXPECT_EQ(grid->cell(1)->description(), caption(1));
}

// ---- markers and colours ----

TEST_F(GridTest, MarkersAndTheirColour)
{
    page(4, 3);
    host.markersOf = [](qint32 id) { return id % 8; };
    list(20);
    for (qint32 i = 0; i < 12; ++i) {
        EXPECT_EQ(grid->cell(i)->marker(), i % 8) << i;
        EXPECT_EQ(grid->cell(i)->markerColor(), 0x8000000Du) << i;
        EXPECT_EQ(grid->cell(i)->BackColor(), 0x00FFFFFFu) << i;
    }
    EXPECT_FALSE(grid->cell(2)->findChild<QLabel*>(QStringLiteral("lblExclude"))->isHidden());
    EXPECT_FALSE(grid->cell(4)->findChild<QLabel*>(QStringLiteral("lblFlagged"))->isHidden());

    // A host that does not answer RequestMarkers leaves every cell's markers alone.
    grid->RepaintMarkers();
    const QStringList asked = host.take();
    ASSERT_EQ(asked.size(), 12);
    EXPECT_EQ(asked.at(3), QStringLiteral("RequestMarkers 3 3"));
    for (qint32 i = 0; i < 12; ++i)
        EXPECT_EQ(grid->cell(i)->marker(), i % 8) << i;
    host.answerMarkers = [](qint32 id) { return id == 5 ? 4 : 0; };
    grid->RepaintMarkers();
    host.take();
    EXPECT_EQ(grid->cell(5)->marker(), 4);
    EXPECT_EQ(grid->cell(6)->marker(), 0);
    // Fewer pictures than cells: only the pictures are asked about.
    list(3);
    grid->RepaintMarkers();
    EXPECT_EQ(host.take().size(), 3);
    list(0);
    grid->RepaintMarkers();
    EXPECT_TRUE(host.take().isEmpty());

    // Under the application's own colours the marker colour is the selection colour
    // shaded by 0.8.
    services.windowsScheme = false;
    list(20);
    EXPECT_EQ(grid->cell(0)->markerColor(), ShadeColor(0x00C8A078u, 0.8f));
    EXPECT_EQ(grid->cell(0)->markerColor(), 0x00A08060u);
    grid->SelectedColor(0x00000080u);
    EXPECT_EQ(grid->cell(0)->markerColor(), 0x00A08060u); // until the cell is filled again
    grid->SetTNCharacteristics(false, 80, 60, 1, true);
    EXPECT_EQ(grid->cell(0)->markerColor(), ShadeColor(0x00000080u, 0.8f));
}

TEST_F(GridTest, ColoursOfTheSurfaceAndTheCells)
{
    page(4, 3);
    list(20);
    grid->BackColor(0x00E0E0E0u);
    EXPECT_EQ(grid->palette().color(QPalette::Window), toQColor(0x00E0E0E0u));
    EXPECT_EQ(grid->cell(0)->BackColor(), 0x00E0E0E0u);
    grid->SelectedColor(0x00FF0000u);
    EXPECT_EQ(grid->palette().color(QPalette::Window), toQColor(0x00E0E0E0u)); // the surface keeps its colour
    EXPECT_EQ(grid->cell(0)->BackColor(), 0x00E0E0E0u);                       // nothing selected

    // The details box is light yellow under the Windows scheme; otherwise the surface
    // takes the contrast colour and the box keeps the tool-tip colour.
    auto* hover = grid->findChild<QWidget*>(QStringLiteral("picHover"));
    EXPECT_EQ(hover->palette().color(QPalette::Window), toQColor(0x00C0FFFFu));
    KvTNContainer other;
    services.windowsScheme = false;
    services.contrastColor = 0x00F8F0E8u;
    other.SetContext(&services, 0, 0, QStringLiteral("Lumori Test"));
    EXPECT_EQ(other.palette().color(QPalette::Window), toQColor(0x00F8F0E8u));
    EXPECT_NE(other.findChild<QWidget*>(QStringLiteral("picHover"))->palette().color(QPalette::Window),
              toQColor(0x00C0FFFFu));

    // The border: the low 16 bits; 0 none, 1 a single line; anything else refused.
    grid->BorderStyle(0x10001);
    EXPECT_EQ(grid->frameShape(), QFrame::Box);
    grid->BorderStyle(0);
    EXPECT_EQ(grid->frameShape(), QFrame::NoFrame);
    EXPECT_THROW(grid->BorderStyle(2), automation::Error);

    // Clear empties the cells but keeps the list and the page.
    grid->Clear();
    EXPECT_EQ(grid->ImageCount(), 20);
    EXPECT_EQ(grid->cell(0)->description(), QString());
    EXPECT_TRUE(grid->cell(0)->Image().isNull());
    grid->SetTNSubTitle(1, QStringLiteral("sub"));
    EXPECT_EQ(grid->cell(1)->SubTitle(), QStringLiteral("sub"));
    grid->SetTNSubTitle(500, QStringLiteral("sub")); // not on the page: nothing
    grid->Hide();
    for (qint32 i = 0; i < grid->cellCount(); ++i)
        EXPECT_TRUE(grid->cell(i)->isHidden());
}

// ---- context and registration ----

TEST_F(GridTest, ContextHandOver)
{
    EXPECT_EQ(LibraryFoundation(), &services);
    EXPECT_EQ(services.count(QStringLiteral("Msgbox")), 0);
    EXPECT_EQ(services.count(QStringLiteral("getObject")), 1);
    EXPECT_EQ(services.callsTo(QStringLiteral("getObject")).front().args.at(0),
              QStringLiteral("Grenlow.TextFormatting"));
    // The shared formatter from the cache becomes the library's; a getObject that
    // fails keeps it, without a message.
    const auto formatter = std::make_shared<automation::Object>();
    services.cache[QStringLiteral("Grenlow.TextFormatting")] = formatter;
    grid->SetContext(&services, 1000, 5000, QStringLiteral("Lumori Test"));
    EXPECT_EQ(LibraryTextFormatter(), formatter);
    struct NoObjects : testsupport::RecordingServices {
        bool getObject(automation::ObjectPtr&, const QString&, QString& eMsg) override
        {
            eMsg = QStringLiteral("getObject, Function: Create failed with error 429");
            return false;
        }
    } none;
    grid->SetContext(&none, 1000, 5000, QStringLiteral("Lumori Test"));
    EXPECT_EQ(LibraryTextFormatter(), formatter);
    EXPECT_EQ(none.count(QStringLiteral("Msgbox")), 0);
    EXPECT_EQ(none.count(QStringLiteral("AppErrorLog")), 0);
    grid->SetContext(&services, 1000, 5000, QStringLiteral("Lumori Test"));
    EXPECT_EQ(LibraryTextFormatter(), formatter);
    // Cells get the grid's base + 100; the grid's children are moved by its own base,
    // once however often SetContext runs.
    EXPECT_EQ(
        grid->cell(0)->findChild<QWidget*>(QStringLiteral("imgTN"))->property(WhatsThisProperty).toInt(),
        1101);
    EXPECT_EQ(bar()->property(WhatsThisProperty).toInt(), 1001);
    grid->SetContext(&services, 1000, 5000, QStringLiteral("Lumori Test"));
    EXPECT_EQ(bar()->property(WhatsThisProperty).toInt(), 1001);

    // Configuration set before SetContext stays.
    KvTNContainer fresh;
    fresh.ScrollHeightAdjust(150);
    fresh.SetContext(&services, 0, 0, QStringLiteral("Lumori Test"));
    fresh.resize(300, 200);
    fresh.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(fresh.scrollBar()->height(), 190);

    // The timers start stopped.
    for (QTimer* t : fresh.findChildren<QTimer*>())
        EXPECT_FALSE(t->isActive()) << t->objectName();
}

TEST(GridRegistration, CreatedByProgId)
{
    classTable();
    const automation::ObjectPtr obj = automation::createObject(QStringLiteral("Tessaly30.KvTNContainer"));
    auto grid = std::dynamic_pointer_cast<KvTNContainer>(obj);
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->typeName(), QStringLiteral("KvTNContainer"));
}
