/*
 * Tests the folder, temporary-file, registry and version helpers against the system and settings
 * layers, which each test fills in first. Registry values are written through settings::setValue
 * or createKey and read back through the helpers; the version is set through os::setVersionInfo.
 * The checks fix the type of each value read, which reads give Empty, QueryValueEx's result codes,
 * how subkey lists are filled and cut short, and which release test is True for each version.
 */
#include "foundation/utilities/WindowsRoutines.h"
#include "platform/system/System.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace utilities;
using testsupport::raisedError;
using settings::RegValue;
using settings::Root;

TEST(WindowsFolders, WindowsAndTemporaryFolders)
{
    const QString win = GetWindowsFolderPath();
    EXPECT_EQ(win, os::windowsFolder());
    EXPECT_TRUE(QFileInfo(win).isDir());

    const QVariant temp = GetWindowsTempFolder();
    // The temporary folder comes back as a text: QDir::tempPath with exactly one trailing slash
    // added.
    EXPECT_EQ(temp.metaType().id(), QMetaType::QString);
    EXPECT_EQ(temp.toString(), QDir::tempPath() + "/");
    EXPECT_FALSE(temp.toString().endsWith("//"));
}

TEST(WindowsFolders, TemporaryFilesAreNewAndEmpty)
{
    // Two calls with one prefix must give two different files, each created empty in the temporary
    // folder, named from the prefix's first three characters and ending in .tmp.
    const QString a = GetTemporaryFileName(QStringLiteral("Lumori")).toString();
    const QString b = GetTemporaryFileName(QStringLiteral("Lumori")).toString();
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a, b);
    for (const QString& p : {a, b}) {
        const QFileInfo fi(p);
        EXPECT_TRUE(fi.isFile()) << p.toStdString();
        EXPECT_EQ(fi.size(), 0);
        EXPECT_EQ(fi.absolutePath() + "/", GetWindowsTempFolder().toString());
        EXPECT_TRUE(fi.fileName().startsWith("Lum"));
        EXPECT_TRUE(fi.fileName().endsWith(".tmp"));
    }
}

TEST(Registry, ValuesByType)
{
    automation::Err().clear();
    const QString key = "SOFTWARE\\Clients\\Mail\\Mailer";
    // An empty name writes the key's default value, read back below through "".
    settings::setValue(Root::LocalMachine, key, {}, {settings::RegSz, "mailer.exe /send", 0});
    settings::setValue(Root::LocalMachine, key, "Name", {settings::RegSz, "Mailer", 0});
    settings::setValue(Root::LocalMachine, key, "Blank", {settings::RegSz, "", 0});
    settings::setValue(Root::LocalMachine, key, "Count", {settings::RegDword, {}, 7});
    // 0xFFFFFFFF as a DWORD reads back as the qint32 -1, its bits kept.
    settings::setValue(Root::LocalMachine, key, "Mask", {settings::RegDword, {}, 0xFFFFFFFFu});
    // The expandable value names this environment variable, so it must be set before the value is
    // read.
    qputenv("LUMORI_SPOOL", "/var/spool/lumori");
    settings::setValue(Root::LocalMachine, key, "Spool", {settings::RegExpandSz, "%LUMORI_SPOOL%/x", 0});
    // Binary values are not read: the query gives Empty.
    settings::setValue(Root::LocalMachine, key, "Bin", {settings::RegBinary, "0102", 0});
    settings::setValue(Root::CurrentUser, "Software\\Lumori", "Who", {settings::RegSz, "me", 0});

    EXPECT_EQ(RegQueryValue(HKeyLocalMachine, key, "Name"), QVariant(QStringLiteral("Mailer")));
    EXPECT_EQ(RegQueryValue(HKeyLocalMachine, key, ""), QVariant(QStringLiteral("mailer.exe /send")))
        << "an empty name reads the default value";
    const QVariant blank = RegQueryValue(HKeyLocalMachine, key, "Blank");
    EXPECT_TRUE(blank.isValid()) << "an empty text is not Empty";
    EXPECT_EQ(blank.toString(), "");
    EXPECT_EQ(RegQueryValue(HKeyLocalMachine, key, "Count"), QVariant(qint32(7)));
    EXPECT_EQ(RegQueryValue(HKeyLocalMachine, key, "Count").metaType().id(), QMetaType::Int);
    EXPECT_EQ(RegQueryValue(HKeyLocalMachine, key, "Mask").toInt(), -1);
    EXPECT_EQ(RegQueryValue(HKeyLocalMachine, key, "Spool"), QVariant(QStringLiteral("/var/spool/lumori/x")))
        << "expandable texts are read and expanded";
    EXPECT_FALSE(RegQueryValue(HKeyLocalMachine, key, "Bin").isValid());
    EXPECT_FALSE(RegQueryValue(HKeyLocalMachine, key, "Missing").isValid());
    EXPECT_FALSE(RegQueryValue(HKeyLocalMachine, key + "\\Nope", "Name").isValid());
    EXPECT_FALSE(RegQueryValue(HKeyCurrentUser, key, "Name").isValid()) << "the other hive";
    EXPECT_EQ(RegQueryValue(HKeyCurrentUser, "Software\\Lumori", "Who").toString(), "me");
    EXPECT_FALSE(RegQueryValue(0x12345, key, "Name").isValid()) << "no such root";
    EXPECT_FALSE(settings::keyExists(Root::LocalMachine, key + "\\Nope")) << "reading creates no key";
    EXPECT_EQ(automation::Err().number, 0);
}

TEST(Registry, QueryValueExCodes)
{
    const QString key = "SOFTWARE\\Lumori\\Codes";
    settings::setValue(Root::LocalMachine, key, "Text", {settings::RegSz, "t", 0});
    settings::setValue(Root::LocalMachine, key, "Bin", {settings::RegBinary, "00", 0});

    // openKey's open flag tells whether the key exists.
    const RegistryKey open = RegistryKey::openKey(HKeyLocalMachine, key);
    ASSERT_TRUE(open.open);
    // A marker value, so the test sees that failing queries leave v unchanged.
    QVariant v = QStringLiteral("untouched");
    // A binary value gives RegResultUnsupportedType and a missing name RegResultFileNotFound; a
    // closed key gives RegResultInvalidHandle.
    EXPECT_EQ(QueryValueEx(open, "Bin", v), RegResultUnsupportedType);
    EXPECT_EQ(v.toString(), "untouched");
    EXPECT_EQ(QueryValueEx(open, "Missing", v), RegResultFileNotFound);
    EXPECT_EQ(v.toString(), "untouched");
    EXPECT_EQ(QueryValueEx(open, "Text", v), RegResultSuccess);
    EXPECT_EQ(v.toString(), "t");

    const RegistryKey closed = RegistryKey::openKey(HKeyLocalMachine, key + "\\Absent");
    EXPECT_FALSE(closed.open);
    EXPECT_EQ(QueryValueEx(closed, "Text", v), RegResultInvalidHandle);
}

TEST(Registry, SubkeyLists)
{
    const QString key = "SOFTWARE\\Lumori\\Profiles";
    for (int i = 0; i < 250; ++i)
        settings::createKey(Root::CurrentUser, key + "\\Profile " + QString::number(i));
    QStringList list{"stale"};
    // The stale entry is replaced, not added to; the last name being Profile 249 rather than
    // Profile 99 shows the list keeps creation order, not text order.
    EXPECT_TRUE(RegGetKeys(HKeyCurrentUser, key, list));
    ASSERT_EQ(list.size(), 250);
    EXPECT_EQ(list.first(), "Profile 0");
    EXPECT_EQ(list.last(), "Profile 249");

    settings::createKey(Root::CurrentUser, "SOFTWARE\\Lumori\\Leaf");
    // A key without subkeys and a missing key both answer False and leave a list holding one empty
    // text.
    EXPECT_FALSE(RegGetKeys(HKeyCurrentUser, "SOFTWARE\\Lumori\\Leaf", list));
    EXPECT_EQ(list, QStringList{QString()});
    list = QStringList{"a", "b"};
    EXPECT_FALSE(RegGetKeys(HKeyCurrentUser, "SOFTWARE\\Missing", list));
    EXPECT_EQ(list, QStringList{QString()});

    // A name that does not fit the 255-character buffer ends the listing there.
    const QString longKey = "SOFTWARE\\Lumori\\Long";
    settings::createKey(Root::CurrentUser, longKey + "\\first");
    settings::createKey(Root::CurrentUser, longKey + "\\" + QString(255, u'n'));
    settings::createKey(Root::CurrentUser, longKey + "\\third");
    // Still True, since first was listed before the long name stopped the listing.
    EXPECT_TRUE(RegGetKeys(HKeyCurrentUser, longKey, list));
    EXPECT_EQ(list, QStringList{"first"});
}

TEST(Registry, StripAtNull)
{
    // Everything from the first NUL character on is dropped; without one the text comes back
    // whole.
    EXPECT_EQ(StripAtNull(QString("abc") + QChar(u'\0') + "junk"), "abc");
    EXPECT_EQ(StripAtNull(QString(QChar(u'\0'))), "");
    EXPECT_EQ(StripAtNull("whole"), "whole");
    EXPECT_EQ(StripAtNull(""), "");
}

TEST(WindowsVersion, ReleaseTests)
{
    struct Row {
        const char* release;
        std::optional<os::VersionInfo> info;
        bool w95, w98, me, nt4, w2000, xp;
    };
    // Builds a version from a platform id and major and minor numbers; nullopt stands for a
    // failing version query.
    auto ver = [](qint32 platform, qint32 major, qint32 minor) {
        os::VersionInfo v;
        v.platformId = platform;
        v.majorVersion = major;
        v.minorVersion = minor;
        return std::optional<os::VersionInfo>(v);
    };
    // ME is also reported as 98; 2003, Vista and a failed query answer False to every test.
    const Row rows[] = {
        {"95", ver(1, 4, 0), true, false, false, false, false, false},
        {"98", ver(1, 4, 10), false, true, false, false, false, false},
        {"ME", ver(1, 4, 90), false, true, true, false, false, false},
        {"NT 4.0", ver(2, 4, 0), false, false, false, true, false, false},
        {"2000", ver(2, 5, 0), false, false, false, false, true, false},
        {"XP", ver(2, 5, 1), false, false, false, false, false, true},
        {"2003", ver(2, 5, 2), false, false, false, false, false, false},
        {"Vista", ver(2, 6, 0), false, false, false, false, false, false},
        {"query fails", std::nullopt, false, false, false, false, false, false},
    };
    for (const Row& r : rows) {
        // Each row replaces the version the system layer reports before the six tests run.
        os::setVersionInfo(r.info);
        EXPECT_EQ(IsWin95(), r.w95) << r.release;
        EXPECT_EQ(IsWin98(), r.w98) << r.release;
        EXPECT_EQ(IsWinME(), r.me) << r.release;
        EXPECT_EQ(IsWinNT4(), r.nt4) << r.release;
        EXPECT_EQ(IsWin2000(), r.w2000) << r.release;
        EXPECT_EQ(IsWinXP(), r.xp) << r.release;
    }
    os::resetVersionInfo();
    EXPECT_TRUE(IsWinXP()) << "the system layer reports XP by default";
}
