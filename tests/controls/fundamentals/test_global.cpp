// Module Global: memory figures, the window test and the development flag.
#include "FundamentalsFixture.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/UtilityFunctions.h"

#include <QWidget>

TEST(Global, MemoryFigures)
{
    // Each case gives the raw status and the expected installed megabytes, available megabytes and
    // load.
    struct Case { quint64 total, availPage; quint32 load; qint64 installed, available; } cases[] = {
        {268000000ull, 0, 10, 257, 0},
        {256ull * 1048576, 3ull * 1048576 / 2, 40, 257, 2},   // 1.5 rounds to even
        {8ull << 30, 5ull * 1048576 / 2, 75, 8193, 2},        // 2.5 rounds to even
        {64ull << 30, 7ull << 30, 99, 65537, 7168},           // wider than 32-bit counts
    };
    for (const auto& c : cases) {
        os::MemoryStatus s;
        s.totalPhysical = c.total;
        s.availPageFile = c.availPage;
        s.memoryLoad = c.load;
        qint64 installed = -1, available = -1, load = -1;
        tessaly::memoryFigures(s, installed, available, load);
        EXPECT_EQ(installed, c.installed) << c.total;
        EXPECT_EQ(available, c.available) << c.total;
        EXPECT_EQ(load, c.load);
    }
    qint64 installed = 0, available = 0, load = -1;
    // Reads the real machine, so only plausible ranges are checked.
    tessaly::GetMemoryStatus(installed, available, load);
    EXPECT_GT(installed, 1);
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}

TEST(Global, IsWindowThere)
{
    QWidget* handle = nullptr;
    // With no window of that title the answer is false and the handle stays null.
    EXPECT_FALSE(tessaly::IsWindowThere(handle, "Lumori Discovery Guide"));
    EXPECT_EQ(handle, nullptr);

    QWidget guide;
    guide.setWindowTitle("Lumori Discovery Guide");
    handle = nullptr;
    // A hidden window is found and its handle returned, but the answer stays false until it is
    // shown.
    EXPECT_FALSE(tessaly::IsWindowThere(handle, "Lumori Discovery Guide")); // hidden
    EXPECT_EQ(handle, &guide);
    guide.show();
    handle = nullptr;
    EXPECT_TRUE(tessaly::IsWindowThere(handle, "Lumori Discovery Guide"));

    // A handle given: the title is not looked at.
    QWidget other;
    other.show();
    handle = &other;
    EXPECT_TRUE(tessaly::IsWindowThere(handle, "no such title"));
    EXPECT_EQ(handle, &other);
}

TEST(Global, DevelopmentFlagAndCarrier)
{
    // ReadProperties resets the development flag whatever was set before. Foundation then records
    // the given object as the library's foundation.
    tessaly::setRunningInDevelopment(true);
    tessaly::UtilityFunctions u;
    u.ReadProperties();
    EXPECT_FALSE(tessaly::RunningInDevelopment());
    EXPECT_FALSE(tessaly::InDevelopmentEnvironment());
    auto f = fundtest::makeFundamentals();
    u.Foundation(f.get());
    EXPECT_EQ(tessaly::LibraryFoundation(), f.get());
}
