// The empty-folder hint pictures chosen by the host's milestones, the vote button and
// F1 over the browser's children.
#include "BrowserFixture.h"
#include "platform/settings/Settings.h"
#include "platform/system/Desktop.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QWhatsThis>

namespace browsertest {
namespace {

const QString App = QStringLiteral("Lumori");
const QString Section = QStringLiteral("Standard Checks");

class Hint : public BrowserTest {
protected:
    void SetUp() override
    {
        BrowserTest::SetUp();
        settings::deleteSetting(App, Section);
    }
    void TearDown() override
    {
        settings::deleteSetting(App, Section);
        BrowserTest::TearDown();
    }
    // A browser showing an empty folder (its hint picture up).
    void startEmpty()
    {
        start();
        showFolder(mk(QStringLiteral("empty")));
        settleGrid();
    }
    // The hint shown anew, as a resize by the host does it.
    void showAgain() { browser->Resizing(false); }
    bool showing(int index) const
    {
        const QImage expected =
            (index == 7 ? browser->picLogo() : browser->imgHelp(index))->pixmap().toImage().convertToFormat(
                QImage::Format_RGB32);
        return browser->LEAD1()->isVisible() && browser->chosenHint() == index &&
               browser->LEAD1()->picture().convertToFormat(QImage::Format_RGB32) == expected;
    }
};

TEST_F(Hint, TheFirstMilestoneNotReachedChoosesThePicture)
{
    struct Case {
        QStringList reached;
        int picture;
    } cases[] = {
        {{}, 0},
        {{"MenuFldHit"}, 1},
        {{"MenuTNHit"}, 2},
        {{"MenuFldHit", "MenuTNHit"}, 3},
        {{"MenuFldHit", "MenuTNHit", "New_Album_Done"}, 4},
        {{"MenuFldHit", "MenuTNHit", "Open_Album_Done"}, 3},
        {{"MenuFldHit", "MenuTNHit", "New_Album_Done", "Open_Album_Done"}, 5},
        {{"MenuFldHit", "MenuTNHit", "New_Album_Done", "Open_Album_Done", "PS_Done"}, 6},
        {{"MenuFldHit", "MenuTNHit", "New_Album_Done", "Open_Album_Done", "PS_Done", "Tutorial_Accessed"}, 7},
        {{"Tutorial_Accessed", "PS_Done"}, 0},
    };
    startEmpty();
    ASSERT_TRUE(showing(0));
    // Seven different pictures and a logo, each drawn on the key colour.
    for (int k = 0; k < 7; ++k) {
        EXPECT_EQ(browser->imgHelp(k)->pixmap().size(), QSize(312, 149)) << k;
        EXPECT_EQ(browser->imgHelp(k)->pixmap().toImage().pixelColor(0, 0), QColor(255, 0, 255)) << k;
        for (int j = 0; j < k; ++j)
            EXPECT_NE(browser->imgHelp(k)->pixmap().toImage(), browser->imgHelp(j)->pixmap().toImage());
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reached.join(u','));
        settings::deleteSetting(App, Section);
        for (const QString& key : c.reached)
            settings::saveSetting(App, Section, key, QStringLiteral("1"));
        showAgain();
        EXPECT_TRUE(showing(c.picture)) << browser->chosenHint();
    }
    // An empty value is not reached.
    settings::deleteSetting(App, Section);
    settings::saveSetting(App, Section, QStringLiteral("MenuFldHit"), QString());
    showAgain();
    EXPECT_TRUE(showing(0));
    // The key colour stays transparent: the picture's corner shows the grid through it.
    EXPECT_EQ(browser->LEAD1()->grab().toImage().pixelColor(0, 0) == QColor(255, 0, 255), false);
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Hint, AShowingWhileVisibleOnlyCentresThePicture)
{
    startEmpty();
    ASSERT_TRUE(showing(0));
    settings::saveSetting(App, Section, QStringLiteral("MenuFldHit"), QStringLiteral("1"));
    // The grid moved; the volume check fails and shows the hint again: centred anew,
    // no new choice.
    browser->TNContainer1()->move(browser->TNContainer1()->pos() + QPoint(24, 10));
    table->entries()[0].serialNumber = 4321;
    qint32 effects = 0;
    browser->TNContainer1()->events()->GetPossibleDragDropEffects(effects);
    EXPECT_TRUE(showing(0));
    const QRect g = browser->TNContainer1()->geometry();
    EXPECT_NEAR(browser->LEAD1()->geometry().center().x(), g.center().x(), 1);
    EXPECT_NEAR(browser->LEAD1()->geometry().center().y(), g.center().y(), 1);
}

TEST_F(Hint, APictureWiderThanTheGridIsNotShown)
{
    startEmpty();
    ASSERT_TRUE(browser->LEAD1()->isVisible());
    browser->resize(360, 330); // the grid is narrower than the picture
    host.showVote = true;
    log.clear();
    showAgain();
    EXPECT_LT(browser->TNContainer1()->width(), 312);
    EXPECT_FALSE(browser->LEAD1()->isVisible());
    EXPECT_EQ(only({"ShowVoteButton"}), QStringList());
    browser->resize(560, 330);
    showAgain();
    EXPECT_FALSE(browser->LEAD1()->isVisible()) << "a hidden picture is not brought back by a resize";
}

// The vote button is offered about once in a hundred showings, never at the showing
// before or by the host's first Resizing(false); a seed repeats the draws.
TEST_F(Hint, TheVoteButtonIsOfferedNowAndThen)
{
    startEmpty();
    // Find a seed whose first draw offers the button.
    std::optional<quint64> lucky;
    for (quint64 seed = 1; seed < 3000 && !lucky; ++seed) {
        browser->seedVoteDraw(seed);
        log.clear();
        showAgain();
        if (!only({"ShowVoteButton"}).isEmpty())
            lucky = seed;
    }
    ASSERT_TRUE(lucky.has_value());
    // The same seed offers it again: the draw is repeatable.
    browser->seedVoteDraw(*lucky);
    log.clear();
    showAgain();
    EXPECT_EQ(only({"ShowVoteButton"}), QStringList{"ShowVoteButton"});
    EXPECT_FALSE(browser->btnVoteNow()->isVisible()) << "the host did not agree";

    // Over many showings about one in a hundred.
    browser->seedVoteDraw(7);
    log.clear();
    for (int i = 0; i < 1000; ++i)
        showAgain();
    const qsizetype offers = only({"ShowVoteButton"}).size();
    EXPECT_GE(offers, 2);
    EXPECT_LE(offers, 30);

    // A new browser with that seed: its first showing (the host's first
    // Resizing(false)) draws the same low number and offers nothing.
    voteSeed = lucky;
    host.showVote = true;
    log.clear();
    start();
    EXPECT_FALSE(browser->hintPending());
    EXPECT_EQ(only({"ShowVoteButton"}), QStringList());
    browser->seedVoteDraw(*lucky);
    showAgain();
    EXPECT_EQ(only({"ShowVoteButton"}), QStringList{"ShowVoteButton"});
    QPushButton* vote = browser->btnVoteNow();
    ASSERT_TRUE(vote->isVisible());
    const QRect g = browser->TNContainer1()->geometry();
    EXPECT_EQ(vote->pos(), QPoint(g.x() + int(g.width() * 0.05), g.y() + int(g.height() * 0.05)));
    EXPECT_EQ(vote->size(), QSize(114, 65));

    // The click opens the fixed vote page; the button stays.
    os::clearLaunchRequests();
    vote->click();
    EXPECT_EQ(os::launchRequests(), QList<QUrl>{QUrl(KvTNBrowser::VoteAddress())});
    EXPECT_TRUE(KvTNBrowser::VoteAddress().startsWith(QLatin1String("https://")));
    EXPECT_TRUE(vote->isVisible());
    // Pictures found hide it with the hint.
    pictureFile(QStringLiteral("full/a.jpg"), Qt::red, 64, 48);
    showFolder(disk + QStringLiteral("/full"));
    EXPECT_FALSE(vote->isVisible());
    EXPECT_FALSE(browser->LEAD1()->isVisible());
    EXPECT_EQ(errorMessages(), 0);
}

// F1 pressed in any child is the browser's: the child never sees it, and the focused
// child's What's-this text is shown. Other keys pass on.
TEST_F(Hint, F1IsConsumedAndShowsTheActiveChildsWhatsThis)
{
    start();
    QWidget* grid = browser->TNContainer1();
    grid->setWhatsThis(QStringLiteral("The pictures of the folder"));
    QApplication::setActiveWindow(browser.get());
    grid->setFocus();
    struct Probe : QObject {
        QList<int> keys;
        bool eventFilter(QObject*, QEvent* e) override
        {
            if (e->type() == QEvent::KeyPress)
                keys.append(static_cast<QKeyEvent*>(e)->key());
            return false;
        }
    } probe;
    grid->installEventFilter(&probe);
    browser->fldView()->installEventFilter(&probe);
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &f1);
    QKeyEvent f1tree(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(browser->fldView(), &f1tree);
    QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(grid, &other);
    EXPECT_EQ(probe.keys, QList<int>{Qt::Key_A});
    QWidget* popup = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && QByteArray(w->metaObject()->className()) == "QWhatsThat")
            popup = w;
    EXPECT_NE(popup, nullptr);
    QWhatsThis::hideText();
    grid->removeEventFilter(&probe);
    browser->fldView()->removeEventFilter(&probe);
    // F1 outside the browser is not its business.
    QWidget outside;
    outside.installEventFilter(&probe);
    QKeyEvent f1out(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QCoreApplication::sendEvent(&outside, &f1out);
    EXPECT_EQ(probe.keys, (QList<int>{Qt::Key_A, Qt::Key_F1}));
    EXPECT_EQ(errorMessages(), 0);
}

} // namespace
} // namespace browsertest
