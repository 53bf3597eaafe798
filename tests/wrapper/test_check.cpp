// The version rule of the versioned library and the prerequisite check.

#include "tests/wrapper/FakeSeams.h"

#include <gtest/gtest.h>

using vantrel::FileVersion;

TEST(VantrelVersion, ComparedPartByPartAgainstTheMinimum)
{
    const FileVersion minimum{5, 1, 0, 4615};
    struct Case
    {
        const char* text;
        bool passes;
    };
    const Case cases[] = {
        {"5.1.0.4615", true},
        {"5.1.0.4614", false},
        {"5.0.9.9999", false},
        {"5.6.0.8820", true},
        {"6.0.0.0", true},
        {"5.1.1", true},            // build above 0, revision missing
        {"5.1", false},             // missing parts count as 0: 5.1.0.0
        {"6", true},
        {"", false},
        {"a.b.c.d", false},         // no digits: 0
        {"five.one", false},
        {" 5.+1.0.4615", true},     // leading white space and a sign
        {"5.1.0.4615beta", true},   // digits up to the first other character
        {"5.1.0.4615.77", true},    // parts after the fourth are ignored
        {"-6.0.0.0", false},
        {"99999999999999999999999.0.0.0", true}, // stays at the limit, no wrap
        {"...", false},
    };
    for (const Case& c : cases) {
        bool passes = false;
        EXPECT_NO_THROW(passes = vantrel::versionAtLeast(vantrel::parseFileVersion(c.text), minimum)) << c.text;
        EXPECT_EQ(passes, c.passes) << '"' << c.text << '"';
    }
}

TEST(VantrelVersion, PartsAsRead)
{
    EXPECT_EQ(vantrel::parseFileVersion("5.1"), (FileVersion{5, 1, 0, 0}));
    EXPECT_EQ(vantrel::parseFileVersion(""), (FileVersion{0, 0, 0, 0}));
    EXPECT_EQ(vantrel::parseFileVersion("x7.2y.3"), (FileVersion{0, 2, 3, 0}));
    EXPECT_EQ(vantrel::parseFileVersion("6.4.2"), (FileVersion{6, 4, 2, 0}));
}

TEST(VantrelVersion, TextOfARealFileName)
{
    EXPECT_EQ(vantrel::versionTextOfFileName("libQt6Widgets.so.6.4.2"), "6.4.2");
    EXPECT_EQ(vantrel::versionTextOfFileName("/usr/lib/x86_64-linux-gnu/libexiv2.so.0.27.6"), "0.27.6");
    EXPECT_EQ(vantrel::versionTextOfFileName("libfoo-1.2.so.3"), "3");
    EXPECT_EQ(vantrel::versionTextOfFileName("libfoo.so"), "");
    EXPECT_EQ(vantrel::versionTextOfFileName("libfoo.so.d/libbar.so"), "");
    EXPECT_EQ(vantrel::versionTextOfFileName(""), "");
}

TEST(VantrelCheck, AllSevenMustLoadAndTheLastBeRecentEnough)
{
    struct Case
    {
        const char* missing;
        const char* widgetsFile;
        bool passes;
    };
    const Case cases[] = {
        {"", "libQt6Widgets.so.6.4.2", true},
        {"", "libQt6Widgets.so.6.2", true},            // 6.2.0.0 is the minimum itself
        {"", "libQt6Widgets.so.6.1.9", false},
        {"", "libQt6Widgets.so.7", true},
        {"", "libQt6Widgets.so", false},               // no version in the name
        {"", "", false},                               // the real file cannot be told
        {"libQt6Core.so.6", "libQt6Widgets.so.6.4.2", false},
        {"libexiv2.so.27", "libQt6Widgets.so.6.4.2", false},
        {"libQt6Widgets.so.6", "libQt6Widgets.so.6.4.2", false},
    };
    for (const Case& c : cases) {
        FakeSeams s;
        if (*c.missing)
            s.missing.insert(c.missing);
        s.widgetsFile = c.widgetsFile;
        EXPECT_EQ(vantrel::CheckRuntimeFiles(s), c.passes) << c.missing << " / " << c.widgetsFile;
        EXPECT_TRUE(s.log.empty());
    }
}
