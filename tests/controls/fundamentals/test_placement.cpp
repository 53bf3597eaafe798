// Window placement in the per-user settings, the screens a restored window is kept
// on, and the control's end.
#include "FundamentalsFixture.h"

#include "platform/automation/Object.h"
#include "platform/settings/Settings.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

using namespace fundtest;
using tessaly::Fundamentals;

namespace {

const QString App = QStringLiteral("Lumori Deluxe");
const QString Section = QStringLiteral("WindowState");

QString stored(const QString& key) { return settings::getSetting(App, Section, key); }
void store(const QString& key, const QString& value) { settings::saveSetting(App, Section, key, value); }

std::unique_ptr<Fundamentals> placed()
{
    auto f = makeFundamentals(testsupport::makeFolder("placement"));
    f->SessionLogCreate("Lumori", ".txt", 5);
    forms::clearShownLog();
    automation::Err().clear();
    return f;
}

QRect screenArea() { return QGuiApplication::primaryScreen()->availableGeometry(); }

void settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

} // namespace

TEST(WindowPlacement, SavedInTwipsAndRestored)
{
    auto f = placed();
    QWidget form;
    form.setObjectName("frmMain");
    form.setGeometry(100, 120, 300, 200);
    f->SaveWindowPositionAndSize(&form);
    EXPECT_EQ(stored("frmMain_WindowState"), "0");
    EXPECT_EQ(stored("frmMain_left"), "1500");
    EXPECT_EQ(stored("frmMain_top"), "1800");
    EXPECT_EQ(stored("frmMain_width"), "4500");
    EXPECT_EQ(stored("frmMain_height"), "3000");

    form.setGeometry(10, 10, 50, 60);
    f->RestoreWindowPositionAndSize(&form);
    EXPECT_EQ(form.geometry(), QRect(100, 120, 300, 200));
    form.setGeometry(10, 10, 50, 60);
    f->RestoreWindowNormalPositionAndSize(&form);
    EXPECT_EQ(form.geometry(), QRect(100, 120, 300, 200));

    // Another form's keys are its own.
    QWidget other;
    other.setObjectName("frmOther");
    other.setGeometry(5, 6, 70, 80);
    f->RestoreWindowPositionAndSize(&other);
    EXPECT_EQ(other.geometry(), QRect(5, 6, 70, 80));
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(WindowPlacement, TheOuterWindowIsStoredWithItsFrame)
{
    auto f = placed();
    QWidget form;
    form.setObjectName("frmFramed");
    form.setGeometry(100, 100, 300, 200);
    form.show();
    settle();
    const QRect outer = form.frameGeometry();
    f->SaveWindowPositionAndSize(&form);
    EXPECT_EQ(stored("frmFramed_left"), QString::number(outer.x() * 15));
    EXPECT_EQ(stored("frmFramed_width"), QString::number(outer.width() * 15));

    form.setGeometry(200, 150, 100, 100);
    settle();
    f->RestoreWindowPositionAndSize(&form);
    settle();
    EXPECT_EQ(form.frameGeometry(), outer);
    EXPECT_EQ(form.size(), QSize(300, 200));
}

TEST(WindowPlacement, MaximisedAndMinimisedStates)
{
    auto f = placed();
    QWidget form;
    form.setObjectName("frmMain");
    form.setGeometry(100, 120, 300, 200);
    f->SaveWindowPositionAndSize(&form); // normal: place stored

    form.move(0, 0); // the normal place changes, unsaved
    form.setWindowState(Qt::WindowMaximized);
    f->SaveWindowPositionAndSize(&form);
    EXPECT_EQ(stored("frmMain_WindowState"), "2");
    EXPECT_EQ(stored("frmMain_left"), "1500"); // the place of the last normal save
    EXPECT_EQ(stored("frmMain_width"), "4500");

    QWidget next;
    next.setObjectName("frmMain");
    next.setGeometry(30, 40, 50, 60);
    f->RestoreWindowPositionAndSize(&next);
    EXPECT_TRUE(next.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(next.geometry(), QRect(30, 40, 50, 60)); // the normal place is left alone
    // Brought back to normal, the form gets the place stored when it was last normal.
    f->RestoreWindowNormalPositionAndSize(&next); // maximised: nothing
    EXPECT_EQ(next.geometry(), QRect(30, 40, 50, 60));
    next.setWindowState(Qt::WindowNoState);
    f->RestoreWindowNormalPositionAndSize(&next);
    EXPECT_EQ(next.frameGeometry(), QRect(100, 120, 300, 200));

    // Saved minimised, restored minimised.
    form.setWindowState(Qt::WindowMinimized);
    f->SaveWindowPositionAndSize(&form);
    EXPECT_EQ(stored("frmMain_WindowState"), "1");
    QWidget third;
    third.setObjectName("frmMain");
    f->RestoreWindowPositionAndSize(&third);
    EXPECT_TRUE(third.windowState() & Qt::WindowMinimized);

    // A normal state restores a maximised form to normal.
    store("frmMain_WindowState", "0");
    f->RestoreWindowPositionAndSize(&third);
    EXPECT_EQ(third.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), Qt::WindowStates());
    EXPECT_EQ(third.frameGeometry(), QRect(100, 120, 300, 200));
}

TEST(WindowPlacement, RestoredWindowsStayOnTheScreens)
{
    auto f = placed();
    const QRect area = screenArea();
    ASSERT_GT(area.width(), 200);
    ASSERT_GT(area.height(), 200);
    QWidget form;
    form.setObjectName("frmAway");
    const struct {
        QRect saved; // pixels
        QRect restored;
    } cases[] = {
        // Inside: as stored.
        {QRect(area.x() + 10, area.y() + 20, 150, 100), QRect(area.x() + 10, area.y() + 20, 150, 100)},
        // Far to the right and below: moved into the screen, size kept.
        {QRect(area.right() + 4000, area.bottom() + 3000, 150, 100),
         QRect(area.right() + 1 - 150, area.bottom() + 1 - 100, 150, 100)},
        // Above and to the left, partly on the screen.
        {QRect(area.x() - 50, area.y() - 30, 150, 100), QRect(area.x(), area.y(), 150, 100)},
        // Larger than the screen: the screen's available area.
        {QRect(area.x() + 5, area.y() + 5, area.width() * 2, area.height() * 3), area},
    };
    for (const auto& c : cases) {
        store("frmAway_WindowState", "0");
        store("frmAway_left", QString::number(c.saved.x() * 15));
        store("frmAway_top", QString::number(c.saved.y() * 15));
        store("frmAway_width", QString::number(c.saved.width() * 15));
        store("frmAway_height", QString::number(c.saved.height() * 15));
        form.setGeometry(1, 2, 30, 40);
        f->RestoreWindowPositionAndSize(&form);
        EXPECT_EQ(form.geometry(), c.restored) << c.saved.x() << "," << c.saved.y();
        form.setGeometry(1, 2, 30, 40);
        f->RestoreWindowNormalPositionAndSize(&form);
        EXPECT_EQ(form.geometry(), c.restored) << c.saved.x() << "," << c.saved.y();
    }
}

TEST(WindowPlacement, MissingOrMalformedValues)
{
    auto f = placed();
    QWidget form;
    form.setObjectName("frmNever");
    form.setGeometry(11, 12, 130, 140);

    // Never saved: both restores leave the form alone and raise nothing.
    f->RestoreWindowPositionAndSize(&form);
    f->RestoreWindowNormalPositionAndSize(&form);
    EXPECT_EQ(form.geometry(), QRect(11, 12, 130, 140));
    EXPECT_EQ(form.windowState(), Qt::WindowNoState);
    EXPECT_FALSE(automation::Err().isSet());

    // The state without one of the place values: the state is applied, the place not.
    store("frmNever_WindowState", "0");
    store("frmNever_left", "150");
    store("frmNever_top", "150");
    store("frmNever_width", "1500");
    f->RestoreWindowPositionAndSize(&form);
    f->RestoreWindowNormalPositionAndSize(&form);
    EXPECT_EQ(form.geometry(), QRect(11, 12, 130, 140));

    // A state that is no number: nothing happens.
    store("frmNever_height", "1500");
    store("frmNever_WindowState", "maximised");
    form.setWindowState(Qt::WindowMaximized);
    f->RestoreWindowPositionAndSize(&form);
    EXPECT_TRUE(form.windowState() & Qt::WindowMaximized);
    EXPECT_FALSE(automation::Err().isSet());

    // Stored values that are no numbers: the normal restore fails and passes.
    form.setWindowState(Qt::WindowNoState);
    store("frmNever_WindowState", "0");
    store("frmNever_top", "top");
    const automation::Error e = errorRaisedBy([&] { f->RestoreWindowNormalPositionAndSize(&form); });
    EXPECT_EQ(e.number, automation::ErrPassed);
    EXPECT_EQ(e.helpContext, 2900);
    EXPECT_EQ(e.source, "Tessaly/Fundamentals/RestoreWindowNormalPositionAndSize");
    EXPECT_EQ(e.description, "13 - Type mismatch");
    EXPECT_EQ(form.geometry(), QRect(11, 12, 130, 140));
    // The full restore does less instead.
    f->RestoreWindowPositionAndSize(&form);
    EXPECT_EQ(form.geometry(), QRect(11, 12, 130, 140));

    // A state no window has.
    store("frmNever_WindowState", "5");
    const automation::Error s = errorRaisedBy([&] { f->RestoreWindowPositionAndSize(&form); });
    EXPECT_EQ(s.description, "380 - Invalid property value");

    // No form at all.
    const automation::Error n = errorRaisedBy([&] { f->SaveWindowPositionAndSize(nullptr); });
    EXPECT_EQ(n.source, "Tessaly/Fundamentals/SaveWindowPositionAndSize");
    EXPECT_EQ(n.description, "91 - Object variable or With block variable not set");
    EXPECT_EQ(f->errorRecord().number, 0);
    EXPECT_TRUE(forms::shownLog().isEmpty()); // logged without a message
}

TEST(WindowPlacement, FileSafeNames)
{
    EXPECT_EQ(Fundamentals::SafeFileName("Photo Album 2/3"), "Photo_Album_2-3");
    EXPECT_EQ(Fundamentals::SafeFileName("Lumori"), "Lumori");
    EXPECT_EQ(Fundamentals::SafeFileName(" / "), "_-_");
}

namespace {
struct Cached : automation::Object {
    QString typeName() const override { return QStringLiteral("Cached"); }
};
} // namespace

TEST(ControlEnd, TheObjectCacheIsReleasedWithTheControl)
{
    automation::ClassTable table(QStringLiteral("EndLib"));
    table.add(QStringLiteral("EndLib.Kept"), [] { return std::make_shared<Cached>(); });
    table.add(QStringLiteral("EndLib.Dropped"), [] { return std::make_shared<Cached>(); });
    std::weak_ptr<automation::Object> dropped;
    automation::ObjectPtr kept;
    {
        Fundamentals f;
        QString msg;
        automation::ObjectPtr d;
        ASSERT_TRUE(f.getObject(kept, "EndLib.Kept", msg));
        ASSERT_TRUE(f.getObject(d, "EndLib.Dropped", msg));
        dropped = d;
    }
    EXPECT_TRUE(dropped.expired());
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept.use_count(), 1); // the host's reference alone
}
