// The browser control itself: creation, the context hand-over and its cache, the
// members that pass a call on, pausing, and the layout.

#include "BrowserFixture.h"

#include "controls/Tessaly30.h"
#include "controls/browser/BrowserInternals.h"

#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace browsertest;

TEST(BrowserControl, CreatedByProgIdWithItsChildren)
{
    tessaly::classTable();
    auto browser = automation::createObjectAs<KvTNBrowser>(QStringLiteral("Tessaly30.KvTNBrowser"));
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->typeName(), QStringLiteral("KvTNBrowser"));
    for (const char* name : {"fldView", "TNContainer1", "LEAD1", "btnSlider", "prgBar", "lblFileCount",
                             "lblOtherFiles", "chkSortOrder", "btnVoteNow", "tmrSelectionChange", "tmrPreRead"})
        EXPECT_NE(browser->findChild<QObject*>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_EQ(browser->LeadThumb().name(), QStringLiteral("LeadThumb"));
    // A new control: one empty name, nothing shown, no folder, timers stopped.
    EXPECT_EQ(browser->FileList(), QStringList({QString()}));
    EXPECT_EQ(browser->GetCurrentFolder(), QString());
    EXPECT_TRUE(browser->hintPending());
    EXPECT_FALSE(browser->LEAD1()->isVisibleTo(browser.get()));
    EXPECT_EQ(browser->chkSortOrder()->toolTip(), QStringLiteral("Click to swap sort order"));
    EXPECT_EQ(browser->tmrSelectionChange()->interval(), 1);
    EXPECT_EQ(browser->tmrPreRead()->interval(), 20);
    for (QTimer* t : browser->findChildren<QTimer*>(Qt::FindDirectChildrenOnly))
        EXPECT_FALSE(t->isActive()) << t->objectName();
    EXPECT_EQ(browser->SetGammaCorrection(), 0);
}

TEST(BrowserControl, BeforeSetContextOnlyTheCancelWorks)
{
    KvTNBrowser browser;
    // The cache does not exist yet: the value is kept, the call fails to the caller.
    EXPECT_THROW(browser.SetGammaCorrection(120), automation::Error);
    EXPECT_EQ(automation::Err().number, automation::ErrObjectNotSet);
    automation::Err().clear();
    EXPECT_EQ(browser.SetGammaCorrection(), 120);
    EXPECT_THROW(browser.ImageFormatAddins(std::make_shared<scripting::Dictionary>()), automation::Error);
    automation::Err().clear();

    browser.ShutDown();
    EXPECT_TRUE(browser.ScanCancel());
    browser.WakeUp();
    EXPECT_FALSE(browser.ScanCancel());
    browser.Hibernate();
    EXPECT_TRUE(browser.ScanCancel());
    EXPECT_TRUE(browser.TNContainer1()->hibernating());
    browser.WakeUp();
    EXPECT_FALSE(browser.TNContainer1()->hibernating());
}

TEST_F(BrowserTest, SetContextAndTheCache)
{
    browser = std::make_unique<KvTNBrowser>();
    browser->SetContext(&services, 3000, 400, QStringLiteral("Lumori Test"));
    EXPECT_EQ(tessaly::LibraryFoundation(), &services);
    EXPECT_EQ(browser->fldView()->whatsThisStartingId(), 3100);
    EXPECT_EQ(browser->fldView()->applicationName(), QStringLiteral("Lumori Test"));
    auto first = browser->cache();
    ASSERT_NE(first, nullptr);
    const QString firstFile = first->cacheFileName();
    EXPECT_TRUE(QFileInfo::exists(firstFile));

    browser->SetGammaCorrection(150);
    browser->ImageFormatAddins(addins);
    browser->SetTNCharacteristics(false, 96, 72, 1, 12345);
    EXPECT_TRUE(browser->characteristicsSet());

    // A second SetContext replaces the cache; the new one keeps the settings given.
    browser->SetContext(&services, 3000, 400, QStringLiteral("Lumori Test"));
    auto second = browser->cache();
    ASSERT_NE(second, first);
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(firstFile)); // released: its file is gone
    const QString folder = mk(QStringLiteral("ctx"));
    pictureFile(QStringLiteral("ctx/big.jpg"), Qt::red, 400, 300);
    imaging::ImageControl probe;
    second->GetThumbnail(probe, folder + QStringLiteral("/big.jpg"), 0);
    EXPECT_EQ(QSize(probe.bitmapWidth(), probe.bitmapHeight()), QSize(96, 72));

    // The browser's end releases its cache and the cache file with it.
    const QString secondFile = second->cacheFileName();
    second.reset();
    browser.reset();
    EXPECT_FALSE(QFileInfo::exists(secondFile));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, ThePausingMembers)
{
    start();
    browser->Hibernate();
    EXPECT_TRUE(browser->ScanCancel());
    EXPECT_TRUE(browser->TNContainer1()->hibernating());
    browser->WakeUp();
    EXPECT_FALSE(browser->ScanCancel());
    EXPECT_FALSE(browser->TNContainer1()->hibernating());
    browser->ShutDown();
    EXPECT_TRUE(browser->ScanCancel());
}

TEST_F(BrowserTest, TheLayoutPlacesTreeSplitterAndGrid)
{
    browser = std::make_unique<KvTNBrowser>();
    browser->SetContext(&services, 0, 0, QStringLiteral("Lumori Test"));
    const QRect gridBefore = browser->TNContainer1()->geometry();
    // Before the cell size is known, a resize moves nothing.
    browser->resize(700, 400);
    browser->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->TNContainer1()->geometry(), gridBefore);

    browser->SetTNCharacteristics(false, 80, 60, 1, 0);
    browser->Resizing(false);
    const QRect tree = browser->fldView()->geometry();
    const QRect slider = browser->btnSlider()->geometry();
    const QRect grid = browser->TNContainer1()->geometry();
    EXPECT_EQ(tree.topLeft(), QPoint(0, 0));
    EXPECT_EQ(tree.height(), 400);
    // The tree keeps its share of the two panes (1740 of 5340 twips at design time).
    EXPECT_NEAR(tree.width(), 700.0 * 1740 / 5340, 3);
    EXPECT_EQ(slider.left(), tree.right() + 1);
    EXPECT_EQ(slider.width(), tessaly::browser::px(50));
    EXPECT_EQ(grid.left(), slider.right() + 1);
    EXPECT_EQ(grid.right(), 699);
    // The sort box sits in the grid's bottom-right corner; the bar and label below.
    EXPECT_EQ(browser->chkSortOrder()->geometry().bottomRight(), grid.bottomRight());
    EXPECT_EQ(browser->prgBar()->y(), grid.height());
    EXPECT_EQ(browser->SliderPosition(), forms::pixelsToTwips(slider.right() + 1));

    // Later layouts keep the splitter where it is.
    browser->resize(900, 500);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->btnSlider()->x(), slider.x());
    EXPECT_EQ(browser->TNContainer1()->geometry().right(), 899);

    // While the host resizes, nothing is laid out.
    browser->Resizing(true);
    browser->resize(600, 300);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->TNContainer1()->geometry().right(), 899);
    browser->Resizing(false);
    EXPECT_EQ(browser->TNContainer1()->geometry().right(), 599);
}
