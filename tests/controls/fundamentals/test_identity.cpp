// Identity, colours, help location, version, the object cache and the control's
// start-up states.
#include "FundamentalsFixture.h"

#include "controls/Tessaly30.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/UtilityFunctions.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Object.h"

#include <QResizeEvent>

using namespace fundtest;
using tessaly::Fundamentals;

TEST(FundamentalsIdentity, ShortNameAndLibraryHelpFile)
{
    // The short name is the text before the first space. A leading space gives an empty short
    // name.
    struct Case { QString name; QString shortName; } cases[] = {
        {"Lumori Deluxe", "Lumori"},
        {"Lumori", "Lumori"},
        {" Lumori", ""},
        {"Lumori Deluxe Edition", "Lumori"},
        {"", ""},
    };
    for (const auto& c : cases) {
        Fundamentals f;
        f.ApplicationName(c.name);
        f.ApplicationPath("/apps/lumori");
        EXPECT_EQ(f.ApplicationName(), c.name);
        // Writing ApplicationPath sets the library help file from the path, the short name and
        // ".chm".
        EXPECT_EQ(tessaly::libraryState().helpFile, "/apps/lumori/" + c.shortName + ".chm") << c.name;
    }
    // The path written before any name: the short name is still empty.
    Fundamentals f;
    f.ApplicationPath("/apps/lumori");
    EXPECT_EQ(tessaly::libraryState().helpFile, "/apps/lumori/.chm");
    f.ApplicationName("Lumori Deluxe");
    EXPECT_EQ(tessaly::libraryState().helpFile, "/apps/lumori/.chm"); // taken when the path was written
}

TEST(FundamentalsIdentity, StatesBeforeAndAfterReadingFromTheForm)
{
    Fundamentals f;
    // Before ReadProperties the scheme is off and the request text is empty. Reading from the form
    // sets the defaults checked next.
    EXPECT_FALSE(f.WindowsScheme());
    EXPECT_EQ(f.currentRequest(), "");
    EXPECT_EQ(f.GetErrorCount(), 0);
    EXPECT_EQ(f.GetSessionLogName(), "");
    f.ReadProperties();
    EXPECT_TRUE(f.WindowsScheme());
    EXPECT_EQ(f.currentRequest(), "Unknown request");
    EXPECT_EQ(f.currentActivity(), "Unknown activity stage");
    EXPECT_EQ(f.HelpLocation(), "");
    EXPECT_FALSE(tessaly::RunningInDevelopment());
}

TEST(FundamentalsIdentity, ColoursFollowTheWindowsScheme)
{
    Fundamentals f;
    f.ContrastColor(0x00112233);
    f.EdgeColor(0x00445566);
    EXPECT_EQ(f.ContrastColor(), 0x00112233u);
    // With the scheme on, the colour getters return fixed values whatever was stored.
    f.WindowsScheme(true);
    EXPECT_EQ(f.ContrastColor(), 0x8000000Fu);
    EXPECT_EQ(f.EdgeColor(), 0x80000010u);
    // Set*Color store colours even while the scheme is on. Once it is off, ContrastColor shows the
    // end colour and EdgeColor the start colour.
    f.SetEndColor(0x00ABCDEF);
    f.SetStartColor(0x00010203);
    EXPECT_EQ(f.ContrastColor(), 0x8000000Fu); // still the system colour
    f.WindowsScheme(false);
    EXPECT_EQ(f.ContrastColor(), 0x00ABCDEFu);
    EXPECT_EQ(f.EdgeColor(), 0x00010203u);
}

TEST(FundamentalsIdentity, HelpLocationIsCheckedAgainstItsFile)
{
    const QString dir = testsupport::makeFolder("help");
    const QString chm = testsupport::writeFile(dir + "/Lumori.chm", "help");
    auto f = makeFundamentals(dir);

    forms::clearShownLog();
    f->HelpLocation(chm + "::/WhatsThis.txt");
    EXPECT_EQ(f->HelpLocation(), chm + "::/WhatsThis.txt");
    EXPECT_TRUE(forms::shownLog().isEmpty());

    // A missing file keeps the old value and says so once per write.
    f->HelpLocation(dir + "/Missing.chm");
    EXPECT_EQ(f->HelpLocation(), chm + "::/WhatsThis.txt");
    // The message is shown with the control's source as the title and a single OK button.
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog()[0].text, "The help file: " + dir + "/Missing.chm does not exist");
    EXPECT_EQ(forms::shownLog()[0].title, "Tessaly/Fundamentals");
    EXPECT_EQ(forms::shownLog()[0].buttons, QStringList{"OK"});

    // The file part is the text before the last "::": here a file that does not exist.
    f->HelpLocation(chm + "::/a::/b");
    EXPECT_EQ(f->HelpLocation(), chm + "::/WhatsThis.txt");
    EXPECT_EQ(forms::shownLog().size(), 2);
}

// Help served from the folder "X.help/" beside the named file: the folder alone makes
// the location acceptable, without a placeholder "X.chm".
TEST(FundamentalsIdentity, HelpLocationAcceptsAHelpFolder)
{
    const QString dir = testsupport::makeFolder("helpfolder");
    testsupport::writeFile(dir + "/Lumori.help/index.html", "<html></html>");
    auto f = makeFundamentals(dir);
    forms::clearShownLog();
    f->HelpLocation(dir + "/Lumori.chm::/WhatsThis.txt");
    EXPECT_EQ(f->HelpLocation(), dir + "/Lumori.chm::/WhatsThis.txt");
    EXPECT_TRUE(forms::shownLog().isEmpty());
    // Neither file nor folder: refused as before.
    f->HelpLocation(dir + "/Other.chm");
    EXPECT_EQ(f->HelpLocation(), dir + "/Lumori.chm::/WhatsThis.txt");
    EXPECT_EQ(forms::shownLog().size(), 1);
}

TEST(FundamentalsIdentity, HelpLocationPartBeforeLastSeparatorMustExist)
{
    const QString dir = testsupport::makeFolder("help2");
    testsupport::writeFile(dir + "/x.chm::inner", "odd name");
    auto f = makeFundamentals(dir);
    // The file part runs up to the last "::", here a file literally named "x.chm::inner" that
    // exists.
    f->HelpLocation(dir + "/x.chm::inner::/topic");
    EXPECT_EQ(f->HelpLocation(), dir + "/x.chm::inner::/topic");
}

TEST(FundamentalsIdentity, WindowsVersionNames)
{
    // The name comes from platform, major and minor together. Platform 2 version 5.2 gives
    // "Windows NT", and platform 7 gives "".
    struct Case { qint32 platform, major, minor; QString name; } cases[] = {
        {0, 3, 10, "Win32s"},      {1, 4, 0, "Windows 95"},  {1, 4, 10, "Windows 98"},
        {1, 4, 90, "Windows ME"},  {2, 4, 0, "Windows NT"},  {2, 5, 0, "Windows 2000"},
        {2, 5, 1, "Windows XP"},   {2, 5, 2, "Windows NT"},  {7, 1, 0, ""},
    };
    Fundamentals f;
    for (const auto& c : cases) {
        os::VersionInfo v;
        v.platformId = c.platform;
        v.majorVersion = c.major;
        v.minorVersion = c.minor;
        os::setVersionInfo(v);
        EXPECT_EQ(f.WindowsVersion(), c.name) << c.platform << " " << c.major << "." << c.minor;
    }
    // With no version info the name is empty. After the reset the default info gives "Windows XP".
    os::setVersionInfo(std::nullopt);
    EXPECT_EQ(f.WindowsVersion(), "");
    os::resetVersionInfo();
    EXPECT_EQ(f.WindowsVersion(), "Windows XP");
}

TEST(FundamentalsIdentity, VolumeLabelLimit)
{
    // The limit lives in shared library state, so it is reset first. Constructing a Fundamentals
    // does not set it.
    tessaly::libraryState().volumeLabelLimit.reset();
    Fundamentals f;
    EXPECT_FALSE(tessaly::libraryState().volumeLabelLimit.has_value());
    f.VolLabFieldSize(8);
    EXPECT_EQ(tessaly::libraryState().volumeLabelLimit, 8);
}

namespace {
class Shared : public automation::Object {
public:
    QString typeName() const override { return QStringLiteral("Shared"); }
};
int made = 0;
} // namespace

TEST(FundamentalsIdentity, ObjectCacheByExactProgId)
{
    // Registers a factory, and `made` counts how many objects it creates.
    automation::ClassTable table(QStringLiteral("TestLib"));
    table.add(QStringLiteral("TestLib.Shared"), [] {
        ++made;
        return std::make_shared<Shared>();
    });
    made = 0;
    Fundamentals f;
    automation::ObjectPtr a, b, c;
    QString msg = "stale";
    // On success msg is cleared. The second request for the same ProgID returns the cached object
    // without calling the factory.
    EXPECT_TRUE(f.getObject(a, "TestLib.Shared", msg));
    EXPECT_EQ(msg, "");
    EXPECT_TRUE(f.getObject(b, "TestLib.Shared", msg));
    EXPECT_EQ(a, b);
    EXPECT_EQ(made, 1);
    // Another letter case is another key: a second object (when the class answers it).
    table.add(QStringLiteral("testlib.shared"), [] {
        ++made;
        return std::make_shared<Shared>();
    });
    EXPECT_TRUE(f.getObject(c, "testlib.shared", msg));
    EXPECT_NE(a, c);
    EXPECT_EQ(made, 2);

    // An unknown ProgID: false, the object untouched, the reason in eMsg.
    automation::Err().clear();
    automation::ObjectPtr keep = a;
    // On failure the out parameter keeps its value, msg carries the 429 text, and no error is set.
    EXPECT_FALSE(f.getObject(keep, "TestLib.Missing", msg));
    EXPECT_EQ(keep, a);
    EXPECT_EQ(msg, "getObject, Function: Create failed with error 429 ActiveX component can't create object");
    EXPECT_FALSE(automation::Err().isSet());
}

TEST(FundamentalsIdentity, KeepsItselfThirtyTwoPixelsSquare)
{
    Fundamentals f;
    // Both controls hold themselves at 32 x 32 whatever size is asked.
    f.resize(200, 90);
    EXPECT_EQ(f.size(), QSize(32, 32));
    tessaly::UtilityFunctions u;
    u.resize(5, 500);
    EXPECT_EQ(u.size(), QSize(32, 32));
}

TEST(FundamentalsIdentity, CreatedByProgId)
{
    // Created through the registered ProgID, then checked to be a Fundamentals.
    auto obj = automation::createObject("Tessaly30.Fundamentals");
    auto* f = dynamic_cast<Fundamentals*>(obj.get());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(obj->typeName(), "Fundamentals");
    auto util = automation::createObjectAs<tessaly::UtilityFunctions>("Tessaly30.UtilityFunctions");
    ASSERT_TRUE(util);
    util->Foundation(f);
    EXPECT_EQ(tessaly::LibraryFoundation(), f);
    obj.reset(); // a Fundamentals that ends takes itself out of the library reference
    EXPECT_EQ(tessaly::LibraryFoundation(), nullptr);
}
