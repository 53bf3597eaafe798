// The grid's interaction: click selection, SelectRange, keys, the relays of the cell
// events, the double click into the full-screen view, the details box, the wheel and
// the life-cycle members, driven with real mouse and key events and a recording host.
#include "GridFixture.h"

#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "controls/thumbgrid/dialogs/FullScreenView.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/forms/Fonts.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <cmath>

using namespace tessaly;
using gridtest::fire;
using gridtest::timer;

namespace {

class InteractionHost : public gridtest::RecordingHost {
public:
    QString folder = QStringLiteral("/pics/");
    QString details;
    std::function<void(bool&, QString&)> makeAvailable;
    std::function<void(qint32, bool&, bool&)> flag;

    void getImageRotation(qint32 Id, qint32& rotation) override { log.append(QStringLiteral("getImageRotation %1").arg(Id)); }
    void GetCurrentFolder(QString& folderName) override
    {
        log.append(QStringLiteral("GetCurrentFolder"));
        folderName = folder;
    }
    void getImageDetails(qint32 Id, QString& d) override
    {
        log.append(QStringLiteral("getImageDetails %1").arg(Id));
        d = details;
    }
    void MakeFileAvailable(qint32 Id, bool& available, QString& fileLocation) override
    {
        log.append(QStringLiteral("MakeFileAvailable %1 %2").arg(Id).arg(fileLocation));
        if (makeAvailable)
            makeAvailable(available, fileLocation);
    }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        log.append(QStringLiteral("FileSystemAction %1|%2|%3").arg(item, Dest, action));
    }
    void SubTitleChanged(qint32 Id, QString& newValue) override
    {
        log.append(QStringLiteral("SubTitleChanged %1 %2").arg(Id).arg(newValue));
        newValue = QStringLiteral("ignored");
    }
    void RefreshFolder(const QString& path) override { log.append(QStringLiteral("RefreshFolder [%1]").arg(path)); }
    void GetPossibleDragDropEffects(qint32& Effects) override { Effects = 3; }
    void GetDropTarget(qint32& Status) override { Status = 1001; }
    void FlagImage(qint32 Index, bool& CurrentSetting, bool& Cancel) override
    {
        log.append(QStringLiteral("FlagImage %1").arg(Index));
        if (flag)
            flag(Index, CurrentSetting, Cancel);
    }
};

class InteractionTest : public gridtest::GridTest {
protected:
    InteractionHost ihost;

    void SetUp() override
    {
        GridTest::SetUp();
        ihost.grid = grid.get();
        grid->setEvents(&ihost);
        page(4, 3);
        freshList(100);
    }
    // A new list, set up and filled, its new empty selection made at once (the 100 ms
    // timer would otherwise empty a selection a test makes meanwhile).
    void freshList(qint32 count)
    {
        grid->ImageCount(count);
        fire(timer(grid.get(), "tmrNewFolder"));
        settle();
        ihost.take();
    }
    void TearDown() override
    {
        if (FullScreenView* v = FullScreenView::current())
            delete v;
        FullScreenView::setScreenSize(QSize());
        GridTest::TearDown();
    }
    QWidget* picture(qint32 i) const { return grid->cell(i)->findChild<QWidget*>(QStringLiteral("imgTN")); }
    void click(qint32 i, Qt::KeyboardModifiers m = Qt::NoModifier)
    {
        QTest::mouseClick(picture(i), Qt::LeftButton, m, picture(i)->rect().center());
    }
    void key(qint32 i, Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(grid->cell(i), k, m); }
    QList<qint32> selected() const { return grid->selection().ids(); }
    bool border(qint32 i) const { return grid->cell(i)->frameStyle() != QFrame::NoFrame; }
    static QList<qint32> run(qint32 from, qint32 to)
    {
        QList<qint32> out;
        for (qint32 i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1)
            out.append(i);
        return out;
    }
};

} // namespace

TEST_F(InteractionTest, ClickSelection)
{
    struct Step {
        qint32 cell;
        Qt::KeyboardModifiers mods;
        QList<qint32> selection;
        qint32 anchor;
    };
    const Step steps[] = {
        {2, Qt::NoModifier, {2}, 2},
        {5, Qt::ShiftModifier, {2, 3, 4, 5}, 5},
        {3, Qt::ControlModifier, {2, 4, 5}, 5},                       // removed: the anchor stays
        {8, Qt::ControlModifier, {2, 4, 5, 8}, 8},                    // added: the anchor moves
        {10, Qt::ControlModifier | Qt::ShiftModifier, {2, 4, 5, 8, 9, 10}, 10}, // acts as Shift
        {3, Qt::ShiftModifier, {2, 4, 5, 8, 9, 10, 7, 6, 3}, 3},     // backwards, nothing removed
        {4, Qt::ShiftModifier, {2, 4, 5, 8, 9, 10, 7, 6, 3}, 4},
        {4, Qt::NoModifier, {4}, 4},
        {4, Qt::NoModifier, {4}, 4},
    };
    for (const Step& s : steps) {
        click(s.cell, s.mods);
        EXPECT_EQ(selected(), s.selection) << s.cell;
        EXPECT_EQ(grid->selectionAnchor(), s.anchor) << s.cell;
        for (qint32 i = 0; i < grid->visibleCells(); ++i)
            EXPECT_EQ(grid->cell(i)->BackColor(), s.selection.contains(i) ? 0x00C8A078u : 0x00FFFFFFu) << i;
    }
    EXPECT_TRUE(border(4));
    EXPECT_FALSE(border(3));
    EXPECT_EQ(grid->lastHoverCell(), -1);

    // No anchor (a new list): Shift adds the clicked picture alone and keeps the rest.
    grid->ImageCount(100);
    timer(grid.get(), "tmrNewFolder")->stop(); // the click comes within its 100 ms
    settle();
    click(6, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<qint32>{4, 6}));
    EXPECT_EQ(grid->selectionAnchor(), 6);

    // The anchor scrolled off the page: the selection changes, no border moves.
    scrollTo(12);
    settle();
    ASSERT_EQ(grid->firstVisibleImage(), 12);
    for (qint32 i = 0; i < grid->visibleCells(); ++i)
        grid->cell(i)->HasFocus(false);
    click(1, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<qint32>{4, 6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_FALSE(border(1));
    // Pictures selected off the page show selected when a scroll brings them in.
    scrollTo(4);
    settle();
    EXPECT_EQ(grid->cell(0)->BackColor(), 0x00C8A078u);
    EXPECT_EQ(grid->cell(1)->BackColor(), 0x00FFFFFFu);
}

TEST_F(InteractionTest, SelectRange)
{
    click(7);
    grid->SelectRange(5, 3);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(grid->selectionAnchor(), 5);
    EXPECT_EQ(grid->cell(7)->BackColor(), 0x00FFFFFFu);
    grid->SelectRange(0, 0);
    EXPECT_EQ(selected(), QList<qint32>{0});
    EXPECT_TRUE(border(0));
    grid->SelectRange(2, 40);
    EXPECT_EQ(selected(), run(2, 40));
    EXPECT_EQ(grid->cell(11)->BackColor(), 0x00C8A078u);
    grid->SelectRange(0, 99);
    EXPECT_EQ(grid->selection().size(), 100);
    EXPECT_TRUE(grid->Selected(99));
}

TEST_F(InteractionTest, ShiftArrowsExtendAndReverse)
{
    click(5);
    for (int i = 0; i < 3; ++i)
        key(5 + i, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(selected(), run(5, 8));
    key(8, Qt::Key_Left, Qt::ShiftModifier);
    key(7, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(selected(), run(5, 6));
    EXPECT_TRUE(border(6));
    key(6, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(selected(), QList<qint32>{5});
    key(5, Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (QList<qint32>{5, 4}));

    // Shift+Down in 4 columns: the run from the anchor, then replaced by the next run.
    click(5);
    key(5, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), run(5, 9));
    key(9, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), run(9, 13));
}

TEST_F(InteractionTest, MovementKeys)
{
    struct Case {
        qint32 from;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QList<qint32> selection;
        qint32 focus;      // picture with the focus after the key (and the fill)
        qint32 firstImage; // the page after the key
    };
    const Case cases[] = {
        {0, Qt::Key_Left, Qt::NoModifier, {0}, 0, 0},      // top edge: no scroll
        {2, Qt::Key_Up, Qt::NoModifier, {0}, 0, 0},
        {5, Qt::Key_Right, Qt::NoModifier, {6}, 6, 0},
        {11, Qt::Key_Right, Qt::NoModifier, {12}, 12, 4},   // last cell: scrolls a row
        {5, Qt::Key_Down, Qt::ControlModifier, {5, 9}, 9, 0},  // Ctrl adds
        {5, Qt::Key_Down, Qt::AltModifier, {5}, 9, 0},       // Alt moves only
        {1, Qt::Key_PageDown, Qt::NoModifier, {13}, 13, 12}, // a page of 12
        {3, Qt::Key_End, Qt::NoModifier, {99}, 99, 88},
        {3, Qt::Key_End, Qt::ShiftModifier, run(3, 99), 99, 88},
    };
    for (const Case& c : cases) {
        freshList(100);
        click(c.from == 0 ? 0 : 5);
        if (c.from != 5)
            click(c.from);
        key(c.from, c.key, c.mods);
        settle();
        EXPECT_EQ(selected(), c.selection) << c.from << " " << c.key;
        EXPECT_EQ(grid->firstVisibleImage(), c.firstImage) << c.from << " " << c.key;
        qint32 k = 0;
        ASSERT_TRUE(grid->isVisible(c.focus, k));
        EXPECT_TRUE(border(k)) << c.from << " " << c.key;
    }
    // At the end, Right on the last picture stays there.
    key(11, Qt::Key_Right);
    settle();
    EXPECT_EQ(selected(), QList<qint32>{99});
    // Page Up moves the focus by the page it scrolls, so the focus finds its cell.
    key(11, Qt::Key_PageUp);
    settle();
    EXPECT_EQ(selected(), QList<qint32>{87});
    EXPECT_EQ(grid->firstVisibleImage(), 76);
    EXPECT_TRUE(border(11));
}

TEST_F(InteractionTest, CtrlASpaceAndEmptyList)
{
    services.clear();
    key(3, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(grid->selection().size(), 100);
    EXPECT_EQ(grid->selectionAnchor(), 99);
    // Not consumed: the cell hands it back and the grid builds it a second time.
    EXPECT_EQ(services.linesOf(QStringLiteral("SessionLogAddVerbose")).count(QStringLiteral("Keystroke : 65 Shift: 2")), 2);
    key(3, Qt::Key_A);
    EXPECT_EQ(grid->selection().size(), 100);
    // Space toggles the focus picture; with Shift or Ctrl it is consumed and does nothing.
    key(3, Qt::Key_Space);
    EXPECT_FALSE(grid->Selected(3));
    key(3, Qt::Key_Space, Qt::ShiftModifier);
    EXPECT_FALSE(grid->Selected(3));
    key(3, Qt::Key_Space);
    EXPECT_TRUE(grid->Selected(3));
    // Space with the scroll bar holding the key and the focus picture off the page.
    click(2);
    scrollTo(40);
    settle();
    const qint32 f = grid->focusedImage();
    const bool was = grid->Selected(f);
    QTest::keyClick(bar(), Qt::Key_Space);
    EXPECT_NE(grid->Selected(f), was);
    EXPECT_EQ(errorMessages(services), 0);
    // An empty list: nothing selects, nothing is reported.
    grid->Clear();
    freshList(0);
    for (Qt::Key k : {Qt::Key_End, Qt::Key_Home, Qt::Key_Right, Qt::Key_Space, Qt::Key_PageDown})
        key(0, k);
    key(0, Qt::Key_A, Qt::ControlModifier);
    EXPECT_TRUE(selected().isEmpty());
    EXPECT_EQ(errorMessages(services), 0);
}

TEST_F(InteractionTest, Relays)
{
    KvTNEvents* relay = grid->cell(2)->events();
    ASSERT_NE(relay, nullptr);
    QString path = QStringLiteral("x");
    relay->GetCurrentPath(path);
    EXPECT_EQ(path, QStringLiteral("/pics/"));
    relay->FileRenamed(QStringLiteral("/pics/a.jpg"), QStringLiteral("b.jpg"));
    relay->SubTitleChanged(QStringLiteral("Title"));
    relay->FileSystemAction(QStringLiteral("i"), QStringLiteral("d"), QStringLiteral("File_Copy"));
    relay->MakeInVisible();
    EXPECT_TRUE(grid->cell(2)->isHidden());
    relay->MakeVisible();
    EXPECT_FALSE(grid->cell(2)->isHidden());
    qint32 effects = 0, status = 0;
    relay->GetPossibleDragDropEffects(effects);
    relay->GetDropTarget(status);
    EXPECT_EQ(effects, 3);
    EXPECT_EQ(status, 1001);
    bool allow = false;
    relay->CanDragFromOutside(allow);
    EXPECT_TRUE(allow);
    grid->AllowInternalDragDropOnly(true);
    relay->CanDragFromOutside(allow);
    EXPECT_FALSE(allow);
    ihost.folder.clear();
    relay->RefreshFolders();
    EXPECT_EQ(ihost.take(), (QStringList{QStringLiteral("GetCurrentFolder"),
                                         QStringLiteral("FileSystemAction /pics/a.jpg|b.jpg|File_Rename"),
                                         QStringLiteral("SubTitleChanged 2 Title"),
                                         QStringLiteral("FileSystemAction i|d|File_Copy"), QStringLiteral("GetCurrentFolder"),
                                         QStringLiteral("RefreshFolder []")}));
}

TEST_F(InteractionTest, FlagImageCarriesTheWholeId)
{
    freshList(50000);
    scrollTo(39996);
    settle();
    ASSERT_EQ(grid->firstVisibleImage(), 39996);
    ihost.flag = [](qint32, bool& current, bool& cancel) {
        current = !current;
        cancel = false;
    };
    ihost.take();
    key(4, Qt::Key_F);
    EXPECT_EQ(ihost.take(), QStringList{QStringLiteral("FlagImage 40000")});
    EXPECT_TRUE(grid->cell(4)->flagShown());
    EXPECT_EQ(grid->lastHoverCell(), -1);
}

TEST_F(InteractionTest, DoubleClickOpensTheFullScreenView)
{
    QTemporaryDir dir;
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(Qt::blue);
    ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("file3.jpg"))));
    FullScreenView::setScreenSize(QSize(1024, 768));
    ihost.folder = dir.path() + u'/';
    // Unanswered: the built path with one separator.
    QTest::mouseDClick(picture(3), Qt::LeftButton, Qt::NoModifier, picture(3)->rect().center());
    const QStringList log = ihost.take();
    EXPECT_TRUE(log.contains(QStringLiteral("MakeFileAvailable 3 %1").arg(dir.filePath(QStringLiteral("file3.jpg")))))
        << log.join(u'\n').toStdString();
    ASSERT_NE(FullScreenView::current(), nullptr);
    EXPECT_TRUE(FullScreenView::current()->isVisible());
    EXPECT_EQ(FullScreenView::current()->pictureGeometry(), QRect(0, 0, 1024, 768));
    EXPECT_FALSE(grid->hoverSuppressed());
    // Any key closes it.
    QTest::keyClick(FullScreenView::current(), Qt::Key_Shift);
    QCoreApplication::processEvents();
    EXPECT_TRUE(FullScreenView::current() == nullptr || !FullScreenView::current()->isVisible());
    delete FullScreenView::current();

    // Answered False: no view, no message.
    ihost.makeAvailable = [](bool& available, QString&) { available = false; };
    QTest::mouseDClick(picture(3), Qt::LeftButton, Qt::NoModifier, picture(3)->rect().center());
    EXPECT_EQ(FullScreenView::current(), nullptr);
    // Re-pointed: the host's path is shown (a broken file: the failure text).
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    ihost.makeAvailable = [&](bool&, QString& location) { location = broken; };
    ihost.folder = dir.path(); // without the trailing separator
    ihost.take();
    QTest::mouseDClick(picture(3), Qt::LeftButton, Qt::NoModifier, picture(3)->rect().center());
    EXPECT_TRUE(ihost.take().contains(QStringLiteral("MakeFileAvailable 3 %1").arg(dir.filePath(QStringLiteral("file3.jpg")))));
    ASSERT_NE(FullScreenView::current(), nullptr);
    const QImage shown = FullScreenView::current()->picture().picture();
    EXPECT_EQ(shown.size(), QSize(1024, 768));
    EXPECT_EQ(errorMessages(services), 0);
    // White text inside the middle 80 per cent, black around it.
    qint32 white = 0, outside = 0;
    for (int y = 0; y < shown.height(); y += 2)
        for (int x = 0; x < shown.width(); x += 2)
            if (qRed(shown.pixel(x, y)) > 200) {
                ++white;
                if (x < 102 || x > 922 || y < 76 || y > 692)
                    ++outside;
            }
    EXPECT_GT(white, 50);
    EXPECT_EQ(outside, 0);
    // While the double click runs, a hover shows no box.
    delete FullScreenView::current();
    bool boxDuring = true;
    ihost.details = QStringLiteral("details");
    ihost.makeAvailable = [&](bool& available, QString&) {
        float x = 300, y = 300;
        grid->cell(5)->events()->Hover(x, y);
        boxDuring = !grid->detailsBox()->isHidden();
        EXPECT_TRUE(grid->hoverSuppressed());
        available = false;
    };
    ihost.folder = dir.path();
    QTest::mouseDClick(picture(3), Qt::LeftButton, Qt::NoModifier, picture(3)->rect().center());
    EXPECT_FALSE(boxDuring);
    EXPECT_FALSE(grid->hoverSuppressed());
    // Out of memory: the message of its own, no error entry; the grid recovers.
    services.clear();
    ihost.makeAvailable = [](bool&, QString&) { throw std::bad_alloc(); };
    QTest::mouseDClick(picture(3), Qt::LeftButton, Qt::NoModifier, picture(3)->rect().center());
    const QList<testsupport::RecordingServices::Call> boxes = services.callsTo(QStringLiteral("Msgbox"));
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].args.join(u'|').contains(QStringLiteral("Out of Memory")));
    EXPECT_EQ(errorMessages(services), 0);
    EXPECT_FALSE(grid->hoverSuppressed());
    EXPECT_EQ(grid->cursor().shape(), Qt::ArrowCursor);
    ihost.makeAvailable = nullptr;
    // A host that answers no file name gets neither the event nor a view.
    ihost.folder.clear();
    ihost.take();
    QTest::mouseDClick(picture(3), Qt::LeftButton, Qt::NoModifier, picture(3)->rect().center());
    EXPECT_FALSE(ihost.take().join(u' ').contains(QStringLiteral("MakeFileAvailable")));
}

TEST(FullScreenFit, Table)
{
    struct Case {
        float bw, bh;
        qint32 limit;
        QSizeF expected;
    };
    const Case cases[] = {
        {640, 480, 0, {1024, 768}},  {640, 480, 100, {640, 480}}, {640, 480, -5, {1024, 768}},
        {2000, 500, 0, {1024, 256}}, {480, 640, 0, {576, 768}},   {1024, 768, 0, {1024, 768}},
        {4000, 3000, 100, {1024, 768}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fullscreen::fit(1024, 768, c.bw, c.bh, c.limit), c.expected) << c.bw << "x" << c.bh << " " << c.limit;
}

TEST_F(InteractionTest, FullScreenViewLoads)
{
    QTemporaryDir dir;
    FullScreenView::setScreenSize(QSize(1024, 768));
    auto write = [&](const char* name, int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::green);
        const QString p = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(img.save(p));
        return p;
    };
    struct Case {
        QString file;
        qint32 rotation, limit;
        QRect placed;
    };
    const Case cases[] = {
        {write("a.png", 640, 480), 0, 0, QRect(0, 0, 1024, 768)},
        {write("b.png", 640, 480), 0, 100, QRect(192, 144, 640, 480)},
        {write("c.png", 2000, 500), 0, 0, QRect(0, 256, 1024, 256)},
        {write("d.png", 640, 480), 90, 0, QRect(224, 0, 576, 768)},
        {write("e.jpg", 4000, 3000), 0, 100, QRect(0, 0, 1024, 768)},
    };
    for (const Case& c : cases) {
        FullScreenView* v = FullScreenView::open(grid.get());
        v->SetMaxMagnification(c.limit);
        v->LoadImage(c.file, c.rotation);
        EXPECT_EQ(v->pictureGeometry(), c.placed) << c.file.toStdString();
        EXPECT_EQ(v->picture().picture().size(), c.placed.size()) << c.file.toStdString();
    }
    EXPECT_TRUE(services.linesOf(QStringLiteral("SessionLogAdd"))
                    .contains(QStringLiteral("FULLSCREEN Width: 15360 TPPX: 15 Height: 11520 TPPY: 15")));
    // Gamma: 0 and 1 leave the control's gamma, 2 and above set it at once.
    FullScreenView* v = FullScreenView::open(grid.get());
    v->SetGammaCorrection(1);
    EXPECT_EQ(v->displayGamma(), 0);
    v->SetGammaCorrection(2);
    EXPECT_EQ(v->displayGamma(), 2);
    // One view per library.
    EXPECT_EQ(FullScreenView::open(nullptr), v);
    // A press on the black margin closes it; so does a click on the picture.
    v->LoadImage(cases[1].file, 0);
    QPointer<FullScreenView> alive(v);
    QTest::mousePress(v, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull() || !alive->isVisible());
    v = FullScreenView::open(grid.get());
    v->LoadImage(cases[1].file, 0);
    QTest::mousePress(v, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    EXPECT_TRUE(v->isVisible());
    QTest::mouseRelease(v, Qt::LeftButton, Qt::NoModifier, QPoint(500, 400));
    EXPECT_FALSE(v->isVisible());
}

TEST_F(InteractionTest, DetailsBoxKeepsItsInnerMarginOnEverySide)
{
    grid->resize(900, 700);
    grid->show();
    QCoreApplication::processEvents();
    settle();
    freshList(20);
    const QStringList texts = {
        QStringLiteral("«bold»sample-04-city-night.jpg«/bold»«br»Size: 189117 bytes«br»Dimensions: 1600 x 1000"),
        QStringLiteral("«bold»WWWWWWWWWWWWWWWWWWWW«/bold»«br»mmmmmmmmmmmmmmmmmmmmmmmmm"),
        QStringLiteral("«bold»a«/bold»"),
        // Wider than the third of the grid the box may take: broken into lines.
        QStringLiteral("«bold»IMG_20230517_184512_HDR_panorama_stitched_final_version.jpg«/bold»«br»Size: 18911712 "
                       "bytes, taken with a long lens in the evening light over the harbour and the hills behind")};
    qint32 cellIndex = 1;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.toStdString());
        ihost.details = text;
        float x = 300, y = 300;
        grid->cell(cellIndex++)->events()->Hover(x, y);
        QWidget* box = grid->detailsBox();
        ASSERT_FALSE(box->isHidden());
        // (The picture has the screen's device pixels; the places below are the box's.)
        const QImage img = box->grab().toImage();
        const qreal dpr = img.devicePixelRatio();
        const int border = int(std::ceil(dpr));
        const QColor paper = grid->detailsText()->palette().color(QPalette::Window);
        // The letters: pixels inside the border that are clearly darker than the paper.
        int left = img.width(), right = -1, top = img.height(), bottom = -1;
        for (int y = border; y < img.height() - border; ++y)
            for (int x = border; x < img.width() - border; ++x)
                if (qGray(img.pixel(x, y)) < qGray(paper.rgb()) - 60) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0);
        const QRect ink(QPoint(int(left / dpr), int(top / dpr)), QPoint(int(right / dpr), int(bottom / dpr)));
        // The text's part of the box stands 50 twips (3 pixels) in from the box's edges on
        // both sides, the border line included (a pixel more on one side where the
        // twips round).
        const QRect area = grid->detailsText()->geometry();
        const int marginLeft = area.left(), marginRight = box->width() - 1 - area.right();
        EXPECT_GE(marginLeft, 3);
        EXPECT_GE(marginRight, 3);
        EXPECT_LE(std::abs(marginLeft - marginRight), 1);
        // The letters stand in that part, so they never touch the border, and fill its
        // width but for what the face leaves beside its letters: a space of the box's face
        // (8 points) and a pixel, at most (a wrapped line ends before its space).
        const int slack =
            QFontMetrics(forms::designFont(QStringLiteral("MS Sans Serif"), 8)).horizontalAdvance(QLatin1Char(' ')) + 1;
        EXPECT_GE(ink.left(), area.left()) << ink.left();
        EXPECT_LE(ink.right(), area.right()) << ink.right();
        EXPECT_LE(ink.left() - area.left(), slack) << ink.left();
        EXPECT_LE(area.right() - ink.right(), slack) << ink.right();
        EXPECT_GE(ink.top(), area.top()) << ink.top();
        EXPECT_LE(ink.bottom(), area.bottom()) << ink.bottom();
    }
}

TEST_F(InteractionTest, DetailsBox)
{
    grid->resize(900, 700);
    QCoreApplication::processEvents();
    settle();
    freshList(100);
    KvTN* c0 = grid->cell(0);
    auto hover = [&](qint32 i, float x, float y) { grid->cell(i)->events()->Hover(x, y); };
    QTimer* clear = timer(grid.get(), "tmrHoverClear");

    // Empty details: no box, the cell stays the last that asked.
    hover(0, 300, 300);
    EXPECT_TRUE(grid->detailsBox()->isHidden());
    EXPECT_EQ(grid->lastHoverCell(), 0);
    hover(0, 300, 300);
    EXPECT_EQ(ihost.take(), QStringList{QStringLiteral("getImageDetails 0")});

    // A box beside the pointer, shown 3 s + 50 ms a character.
    ihost.details = QStringLiteral("«bold»Name«/bold» a.jpg");
    hover(1, 300, 300);
    ASSERT_FALSE(grid->detailsBox()->isHidden());
    const QRect box = grid->detailsBox()->geometry();
    const QPoint cell1 = grid->cell(1)->pos();
    EXPECT_EQ(box.topLeft(), cell1 + QPoint(30, 30));
    EXPECT_EQ(clear->interval(), 3000 + 50 * 10);
    // Display times: 0 characters 3 s; 579 and 580 characters 31.95 s and 32 s; more
    // stays at 32 s.
    struct Timing {
        qint32 characters;
        int interval;
    };
    const Timing timings[] = {{0, 3000}, {579, 31950}, {580, 32000}, {700, 32000}};
    qint32 cellIndex = 2;
    for (const Timing& tm : timings) {
        // Lines of 40 characters, so that every character fits and is drawn.
        QString text = QStringLiteral("«bold»«/bold»");
        for (int i = 0; i < tm.characters; ++i)
            text += (i > 0 && i % 40 == 0 ? QStringLiteral("«br»") : QString()) + QLatin1Char('x');
        ihost.details = text;
        hover(cellIndex++, 300, 300);
        EXPECT_EQ(clear->interval(), tm.interval) << tm.characters;
    }
    // Near the right and bottom edges the box goes left of and above the pointer.
    ihost.details = QStringLiteral("Name a.jpg");
    const qint32 last = grid->visibleCells() - 1;
    const float lowest = float(grid->cell(last)->height() * 15 - 15);
    hover(last, 900, lowest);
    const QRect edge = grid->detailsBox()->geometry();
    const QPoint pointer = grid->cell(last)->pos() + QPoint(60, int(lowest / 15));
    EXPECT_LT(edge.right(), pointer.x());
    EXPECT_LT(edge.bottom(), pointer.y()) << edge.top() << " " << edge.height() << " " << grid->height() << " "
                                          << grid->cell(last)->pos().y();
    // The exit hides it; the timer resets the cell (cell 0 too).
    grid->cell(last)->events()->HoverExit();
    EXPECT_TRUE(grid->detailsBox()->isHidden());
    // A box wider than the grid starts at its left edge.
    QString wide = QStringLiteral("«bold»");
    for (int i = 0; i < 300; ++i)
        wide += QStringLiteral("W");
    ihost.details = wide;
    hover(1, 300, 300);
    EXPECT_LE(grid->detailsBox()->x(), grid->width() / 2);
    ihost.details = QStringLiteral("Name a.jpg");
    hover(0, 300, 300);
    ASSERT_FALSE(grid->detailsBox()->isHidden());
    EXPECT_EQ(grid->hoverCell(), 0);
    ASSERT_TRUE(fire(clear));
    EXPECT_TRUE(grid->detailsBox()->isHidden());
    EXPECT_EQ(grid->hoverCell(), -1);
    Q_UNUSED(c0);
    // Hibernating: no box, the state stays.
    grid->Hibernate();
    hover(3, 300, 300);
    EXPECT_TRUE(grid->detailsBox()->isHidden());
    EXPECT_EQ(grid->lastHoverCell(), 0);
    grid->WakeUp();
    settle();
    // A formatter that cannot be used: no box, one report, and painting survives.
    setLibraryTextFormatter(nullptr);
    services.clear();
    hover(5, 300, 300);
    EXPECT_TRUE(grid->detailsBox()->isHidden());
    EXPECT_EQ(errorMessages(services), 1);
    hover(5, 300, 300);
    EXPECT_EQ(errorMessages(services), 1);
    grid->detailsText()->repaint();
}

TEST_F(InteractionTest, WheelScrollsByRows)
{
    QWheelEvent down(QPointF(10, 10), grid->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, -240), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid->cell(1), &down);
    settle();
    EXPECT_EQ(grid->firstVisibleImage(), 8);
    QWheelEvent up(QPointF(10, 10), grid->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(grid.get(), &up);
    settle();
    EXPECT_EQ(grid->firstVisibleImage(), 4);
    // Touch-pad steps add up to a notch.
    for (int i = 0; i < 4; ++i) {
        QWheelEvent step(QPointF(10, 10), grid->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 30), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(grid.get(), &step);
    }
    settle();
    EXPECT_EQ(grid->firstVisibleImage(), 0);
}

TEST_F(InteractionTest, StopPendingWorkAsksForNothing)
{
    // A scroll leaves a tick; the party above replaces its list before it runs.
    scrollTo(4);
    ASSERT_TRUE(tick()->isActive());
    grid->StopPendingWork();
    EXPECT_FALSE(tick()->isActive());
    // A scroll while the list is rebuilt asks for nothing.
    scrollTo(8);
    settle();
    EXPECT_TRUE(ihost.requested.isEmpty());
    // The next list fills as usual.
    grid->ImageCount(30);
    settle();
    EXPECT_EQ(ihost.requested.first(), 0);
}

TEST_F(InteractionTest, ReadPropertiesSetsTheDevelopmentFlag)
{
    setRunningInDevelopment(true);
    grid->ReadProperties();
    EXPECT_FALSE(RunningInDevelopment());
}
