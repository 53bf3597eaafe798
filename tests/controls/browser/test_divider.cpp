// The splitter position kept per state of the host's window.
#include "BrowserFixture.h"
#include "platform/forms/Twips.h"
#include "platform/settings/Settings.h"

#include <QFile>
#include <QMouseEvent>
#include <QPushButton>

#include <sys/stat.h>

namespace browsertest {
namespace {

const QString App = QStringLiteral("Lumori Test");
const QString Section = QStringLiteral("WindowState");

class Divider : public BrowserTest {
protected:
    std::unique_ptr<QWidget> form;

    // The browser placed on a host form named frmMain, in the given window state.
    void startOnForm(Qt::WindowState state = Qt::WindowNoState)
    {
        form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("frmMain"));
        form->resize(560, 330);
        browser = std::make_unique<KvTNBrowser>(form.get());
        browser->setEventListener(&host);
        browser->SetContext(&services, 0, 0, App);
        browser->SortOrder(QStringLiteral("Filename"));
        browser->SetTNCharacteristics(false, 80, 60, 1, 0);
        browser->resize(560, 330);
        form->setWindowState(state);
        form->show();
        browser->Resizing(false);
        QCoreApplication::processEvents();
        settleGrid();
    }
    void TearDown() override
    {
        browser.reset();
        form.reset();
        BrowserTest::TearDown();
    }
    QString stored(const QString& key) const { return settings::getSetting(App, Section, key); }
    int sliderTwips() const { return forms::pixelsToTwips(browser->btnSlider()->x()); }
    void mouse(QEvent::Type type, int x)
    {
        QMouseEvent e(type, QPointF(x, 5), browser->btnSlider()->mapToGlobal(QPointF(x, 5)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(browser->btnSlider(), &e);
    }
};

TEST_F(Divider, TheFirstLayoutRestoresAndEveryLayoutSaves)
{
    settings::saveSetting(App, Section, QStringLiteral("frmMain_Normal_Divider"), QStringLiteral("3000"));
    startOnForm();
    EXPECT_EQ(browser->btnSlider()->x(), forms::twipsToPixels(3000));
    EXPECT_EQ(browser->fldView()->width(), browser->btnSlider()->x());
    EXPECT_EQ(browser->TNContainer1()->x(), browser->btnSlider()->x() + browser->btnSlider()->width());
    EXPECT_EQ(stored(QStringLiteral("frmMain_Normal_Divider")), QString::number(sliderTwips()));

    // A drag moves the splitter and saves its new place when let go.
    const int before = browser->btnSlider()->x();
    mouse(QEvent::MouseButtonPress, 0);
    mouse(QEvent::MouseMove, 40);
    mouse(QEvent::MouseButtonRelease, 0);
    EXPECT_EQ(browser->btnSlider()->x(), before + 40);
    EXPECT_EQ(stored(QStringLiteral("frmMain_Normal_Divider")), QString::number(sliderTwips()));
    // A later layout keeps the splitter where it is.
    browser->resize(600, 330);
    QCoreApplication::processEvents();
    EXPECT_EQ(browser->btnSlider()->x(), before + 40);
    EXPECT_EQ(stored(QStringLiteral("frmMain_Maximized_Divider")), QString());
    EXPECT_EQ(errorMessages(), 0);
}

// A start whose layout gives the splitter the place stored leaves the settings file as it
// was: the very file, with its times (the thumbnail cache keeps its slot in a file of its
// own here).
TEST_F(Divider, AStartThatChangesNothingWritesNothing)
{
    services.applicationName = QStringLiteral("Lumori Test Cache");
    settings::saveSetting(App, Section, QStringLiteral("frmMain_Normal_Divider"), QStringLiteral("3000"));
    const QByteArray file = QFile::encodeName(settings::configFolder() + QStringLiteral("/lumori test.ini"));
    struct stat before {};
    ASSERT_EQ(::stat(file.constData(), &before), 0);
    startOnForm();
    EXPECT_EQ(sliderTwips(), 3000);
    struct stat after {};
    ASSERT_EQ(::stat(file.constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
    EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
    EXPECT_EQ(stored(QStringLiteral("frmMain_Normal_Divider")), QStringLiteral("3000"));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Divider, StoredValuesThatDoNotFitOrAreNoNumber)
{
    // Wider than the browser: clamped, the grid keeps more than 500 twips.
    settings::saveSetting(App, Section, QStringLiteral("frmMain_Normal_Divider"), QStringLiteral("99999"));
    startOnForm();
    EXPECT_GT(browser->TNContainer1()->width(), forms::twipsToPixels(500));
    EXPECT_TRUE(browser->TNContainer1()->QWidget::isVisible());
    EXPECT_GT(browser->fldView()->width(), forms::twipsToPixels(500));
    EXPECT_LE(browser->TNContainer1()->x() + browser->TNContainer1()->width(), browser->width());
    const int clamped = browser->btnSlider()->x();
    TearDown();
    table->entries().clear();
    SetUp();

    // Too small a tree: clamped the other way.
    settings::saveSetting(App, Section, QStringLiteral("frmMain_Normal_Divider"), QStringLiteral("-40"));
    startOnForm();
    EXPECT_GT(browser->fldView()->width(), forms::twipsToPixels(500));
    EXPECT_LT(browser->fldView()->width(), clamped);
    TearDown();
    table->entries().clear();
    SetUp();

    // Not a number: the proportional first layout, as with nothing stored.
    settings::saveSetting(App, Section, QStringLiteral("frmMain_Normal_Divider"), QStringLiteral("wide"));
    startOnForm();
    const int fromText = browser->btnSlider()->x();
    EXPECT_EQ(fromText, std::lround(560.0 * 1740 / 5340));
    EXPECT_EQ(stored(QStringLiteral("frmMain_Normal_Divider")), QString::number(sliderTwips()));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Divider, MaximizedHasItsOwnKeyAndMinimizedNone)
{
    settings::saveSetting(App, Section, QStringLiteral("frmMain_Maximized_Divider"), QStringLiteral("2400"));
    settings::saveSetting(App, Section, QStringLiteral("frmMain_Normal_Divider"), QStringLiteral("4000"));
    startOnForm(Qt::WindowMaximized);
    EXPECT_EQ(browser->btnSlider()->x(), forms::twipsToPixels(2400));
    EXPECT_EQ(stored(QStringLiteral("frmMain_Normal_Divider")), QStringLiteral("4000"));
    TearDown();
    table->entries().clear();
    SetUp();

    settings::deleteSetting(App, Section);
    startOnForm(Qt::WindowMinimized);
    EXPECT_TRUE(settings::getAllSettings(App, Section).isEmpty());
}

} // namespace
} // namespace browsertest
