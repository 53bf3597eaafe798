// The grid's deferred work and a new folder scan; the browser read from its form.
#include "BrowserFixture.h"

#include "controls/fundamentals/Global.h"

#include <QScrollBar>

using namespace browsertest;
using namespace tessaly;

namespace {
// The grid's events while the browser scans a folder.
struct ScanTap : GridTap {
    KvTNBrowser* browser = nullptr;
    QStringList duringScan;
    void RequestID(qint32 Id) override
    {
        if (browser->scanning())
            duringScan.append(QStringLiteral("RequestID %1").arg(Id));
        GridTap::RequestID(Id);
    }
    void AdviseVisibleRange(qint32 a, qint32 b) override
    {
        if (browser->scanning())
            duringScan.append(QStringLiteral("AdviseVisibleRange %1 %2").arg(a).arg(b));
        GridTap::AdviseVisibleRange(a, b);
    }
};
} // namespace

TEST_F(BrowserTest, NoGridTickFillsAgainstTheListUnderConstruction)
{
    const QString a = mk(QStringLiteral("a"));
    for (int i = 0; i < 40; ++i)
        pictureFile(QStringLiteral("a/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), Qt::blue, 32, 24);
    const QString b = mk(QStringLiteral("b"));
    for (int i = 0; i < 300; ++i)
        file(QStringLiteral("b/f%1.jpg").arg(i));
    start();
    showFolder(a);
    settleGrid();
    KvTNContainer* grid = browser->TNContainer1();
    ASSERT_TRUE(grid->scrollBar()->isVisible());
    ScanTap tap;
    tap.inner = gridTap.inner;
    tap.grid = grid;
    tap.log = &log;
    tap.browser = browser.get();
    grid->setEvents(&tap);

    // A scroll leaves a tick of the grid pending; then the user picks another folder.
    browser->RefreshFolder(b);
    grid->scrollBar()->setValue(grid->scrollBar()->singleStep());
    ASSERT_TRUE(gridTick()->isActive());
    bool tickDuringScan = true;
    QStringList requestsDuringScan;
    QTimer::singleShot(0, browser.get(), [&] {
        // The scan's first message-loop turn: whatever the grid still had to do runs now.
        const qsizetype before = log.size();
        tickDuringScan = fire(gridTick());
        for (qsizetype i = before; i < log.size(); ++i)
            if (log[i].startsWith(QLatin1String("RequestID")))
                requestsDuringScan.append(log[i]);
    });
    ASSERT_TRUE(fire(selectionTimer()));
    EXPECT_FALSE(tickDuringScan);
    EXPECT_TRUE(requestsDuringScan.isEmpty()) << requestsDuringScan.join(u',').toStdString();
    EXPECT_TRUE(tap.duringScan.isEmpty()) << tap.duringScan.join(u',').toStdString();
    // The new folder fills from its top.
    log.clear();
    settleGrid();
    EXPECT_EQ(browser->FileList().size(), 300);
    EXPECT_TRUE(log.contains(QStringLiteral("RequestID 0")));
    EXPECT_EQ(errorMessages(), 0);
    grid->setEvents(&gridTap);
}

TEST_F(BrowserTest, ReadPropertiesSetsTheDevelopmentFlag)
{
    start();
    setRunningInDevelopment(true);
    browser->ReadProperties();
    EXPECT_FALSE(RunningInDevelopment());
}
