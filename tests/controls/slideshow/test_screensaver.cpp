// The screen-saver inhibition on a private session bus: Inhibit when a show starts and
// the matching UnInhibit when it ends; without the service or without a bus nothing
// happens but a verbose line.
#include "PrivateBus.h"
#include "SlideShowFixture.h"
#include "platform/system/ScreenSaver.h"

using namespace slideshowtest;

TEST(SlideShowScreenSaver, HeldAndReleasedOnAPrivateBus)
{
    // Each test starts its own bus, so the calls recorded in one test never show up in another.
    PrivateBus bus;
    ASSERT_TRUE(bus.start());
    ASSERT_TRUE(bus.startService());
    QStringList lines;
    // The callback gathers the verbose lines; with the service present none should arrive, which
    // the last check confirms.
    os::ScreenSaverInhibition inhibition([&](const QString& l) { lines << l; });
    inhibition.inhibit(QStringLiteral("Lumori"), QStringLiteral("Slide show"));
    EXPECT_TRUE(inhibition.held());
    EXPECT_EQ(inhibition.cookie(), 42u);
    inhibition.inhibit(QStringLiteral("Lumori"), QStringLiteral("again")); // held: nothing more
    inhibition.uninhibit();
    EXPECT_FALSE(inhibition.held());
    // The list holds a single Inhibit, so the second inhibit while held sent nothing, and
    // UnInhibit passes back the cookie that Inhibit returned.
    EXPECT_EQ(bus.calls(), QStringList({"Inhibit Lumori / Slide show", "UnInhibit 42"}));
    EXPECT_TRUE(lines.isEmpty()) << lines;
}

// The session bus of the process ends and another takes its place: the next show is
// held off on the new one.
TEST(SlideShowScreenSaver, ARestartedBusIsReachedAgain)
{
    {
        // The block ends the first bus before the second starts, so the later inhibition is held
        // only if it reaches the new bus.
        PrivateBus first;
        ASSERT_TRUE(first.start());
        ASSERT_TRUE(first.startService());
        // Built without a callback, so its verbose lines are not collected here.
        os::ScreenSaverInhibition inhibition;
        inhibition.inhibit(QStringLiteral("Lumori"), QStringLiteral("first"));
        inhibition.uninhibit();
        EXPECT_EQ(first.calls(), QStringList({"Inhibit Lumori / first", "UnInhibit 42"}));
    }
    PrivateBus second;
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.startService());
    QStringList lines;
    os::ScreenSaverInhibition inhibition([&](const QString& l) { lines << l; });
    inhibition.inhibit(QStringLiteral("Lumori"), QStringLiteral("second"));
    // Streaming the lines makes a failure show why the inhibition was not held.
    EXPECT_TRUE(inhibition.held()) << lines;
    inhibition.uninhibit();
    EXPECT_EQ(second.calls(), QStringList({"Inhibit Lumori / second", "UnInhibit 42"}));
}

TEST(SlideShowScreenSaver, ABusWithoutTheServiceOnlyLogs)
{
    PrivateBus bus;
    // The bus runs without startService, so the screen-saver service is missing from it.
    ASSERT_TRUE(bus.start());
    QStringList lines;
    os::ScreenSaverInhibition inhibition([&](const QString& l) { lines << l; });
    inhibition.inhibit(QStringLiteral("Lumori"), QStringLiteral("Slide show"));
    EXPECT_FALSE(inhibition.held());
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines.first().contains(QLatin1String("org.freedesktop.ScreenSaver"))) << lines;
}

TEST(SlideShowScreenSaver, NoBusNothingHappens)
{
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/lumori-test-bus");
    qunsetenv("DISPLAY");
    QStringList lines;
    os::ScreenSaverInhibition inhibition([&](const QString& l) { lines << l; });
    inhibition.inhibit(QStringLiteral("Lumori"), QStringLiteral("Slide show"));
    inhibition.uninhibit();
    EXPECT_FALSE(inhibition.held());
    // Both inhibit and uninhibit ran, yet only one line is expected: the uninhibit, with nothing
    // held, adds none.
    EXPECT_EQ(lines.size(), 1) << lines;
}

class SlideShowOnABus : public SlideShowTest {
protected:
    PrivateBus bus;
    void SetUp() override
    {
        // A fatal failure here ends SetUp before the base fixture's setup runs, and gtest then
        // skips the test body.
        ASSERT_TRUE(bus.start());
        ASSERT_TRUE(bus.startService());
        SlideShowTest::SetUp();
    }
};

TEST_F(SlideShowOnABus, AShowHoldsTheScreenSaverUntilItsEnd)
{
    show->NoMajorTitles(true);
    pictures(2);
    show->Vantrel();
    EXPECT_TRUE(show->screenSaver().held());
    // The application name comes from the fixture, so it is not the plain name used in the tests
    // above.
    EXPECT_EQ(bus.calls(), QStringList({"Inhibit Lumori Test / Slide show"}));
    qint16 esc = 27;
    show->KeyDown(esc, 0);
    // The release waits for the end timer: after Esc alone the screen saver is still held.
    ASSERT_TRUE(tick("tmrEndPictureShow"));
    EXPECT_FALSE(show->screenSaver().held());
    EXPECT_EQ(bus.calls(), QStringList({"Inhibit Lumori Test / Slide show", "UnInhibit 42"}));
}
