#include "platform/settings/Settings.h"
#include "tests/common/FullDisk.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>

using namespace settings;

TEST(UserSettings, RoundTripCaseInsensitiveAndOrdered)
{
    EXPECT_EQ(getSetting("Lumori", "WindowState", "main_left", "none"), "none");
    saveSetting("Lumori", "WindowState", "Main_Left", "120");
    saveSetting("Lumori", "WindowState", "Main_Top", "line1\nline2=x[y]");
    EXPECT_EQ(getSetting("lumori", "windowstate", "main_left"), "120");
    EXPECT_EQ(getSetting("Lumori", "WindowState", "Main_Top"), "line1\nline2=x[y]");
    saveSetting("Lumori", "WindowState", "main_left", "130");
    auto all = getAllSettings("Lumori", "WindowState");
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].first, "Main_Left");
    EXPECT_EQ(all[0].second, "130");
    EXPECT_EQ(all[1].first, "Main_Top");
}

TEST(UserSettings, DeleteKeyAndSection)
{
    saveSetting("App", "Temporary Files", "Thumbnail Cache_1", "/tmp/a");
    saveSetting("App", "Temporary Files", "Thumbnail Cache_2", "/tmp/b");
    EXPECT_TRUE(deleteSetting("App", "Temporary Files", "Thumbnail Cache_1"));
    EXPECT_FALSE(deleteSetting("App", "Temporary Files", "Thumbnail Cache_1"));
    EXPECT_EQ(getAllSettings("App", "Temporary Files").size(), 1);
    EXPECT_TRUE(deleteSetting("App", "Temporary Files"));
    EXPECT_TRUE(getAllSettings("App", "Temporary Files").isEmpty());
}

TEST(Registry, ValuesKeysAndExpansion)
{
    setValue(Root::LocalMachine, "SOFTWARE\\Clients\\Mail", {}, {RegSz, "Mailer", 0});
    setValue(Root::LocalMachine, "SOFTWARE\\Clients\\Mail\\Mailer", "Count", {RegDword, {}, 7});
    qputenv("LUMORI_TEST_DIR", "/srv/x");
    setValue(Root::LocalMachine, "SOFTWARE\\Clients\\Mail\\Other", "Path", {RegExpandSz, "%LUMORI_TEST_DIR%\\bin", 0});

    auto d = queryValue(Root::LocalMachine, "software\\clients\\mail", {});
    ASSERT_TRUE(d);
    EXPECT_EQ(d->type, RegSz);
    EXPECT_EQ(d->text, "Mailer");
    auto c = queryValue(Root::LocalMachine, "SOFTWARE\\Clients\\Mail\\Mailer", "count");
    ASSERT_TRUE(c);
    EXPECT_EQ(c->type, RegDword);
    EXPECT_EQ(c->dword, 7u);
    auto p = queryValue(Root::LocalMachine, "SOFTWARE\\Clients\\Mail\\Other", "Path");
    ASSERT_TRUE(p);
    EXPECT_EQ(expandEnvironment(p->text), "/srv/x\\bin");

    EXPECT_EQ(subKeys(Root::LocalMachine, "SOFTWARE\\Clients\\Mail"), (QStringList{"Mailer", "Other"}));
    // A key is not the key whose name it starts with.
    setValue(Root::LocalMachine, "SOFTWARE\\Clients\\MailExtra", "x", {RegSz, "y", 0});
    EXPECT_FALSE(keyExists(Root::LocalMachine, "SOFTWARE\\Clients\\Mai"));
    EXPECT_TRUE(deleteKey(Root::LocalMachine, "SOFTWARE\\Clients\\Mail"));
    EXPECT_TRUE(keyExists(Root::LocalMachine, "SOFTWARE\\Clients\\MailExtra"));
    EXPECT_FALSE(queryValue(Root::CurrentUser, "SOFTWARE\\Clients\\Mail", {}));
    EXPECT_FALSE(keyExists(Root::LocalMachine, "SOFTWARE\\Clients\\Mail\\Other"));
    EXPECT_TRUE(deleteKey(Root::LocalMachine, "SOFTWARE\\Clients"));
    EXPECT_FALSE(keyExists(Root::LocalMachine, "SOFTWARE\\Clients\\Mail"));
}

// A change that cannot be written whole, on a full disk or past a file-size limit,
// throws and leaves the settings file (mail accounts included) byte for byte; a file
// that exists but cannot be read is never written over from an empty store.
TEST(UserSettings, AFailedWriteLeavesTheFileAsItWas)
{
    enum class Full { SizeLimit, SmallVolume };
    for (const Full how : {Full::SizeLimit, Full::SmallVolume}) {
        SCOPED_TRACE(how == Full::SizeLimit ? "size limit" : "full volume");
        std::optional<testsupport::SmallVolume> volume;
        QString config = testsupport::makeFolder("config-limit");
        if (how == Full::SmallVolume) {
            volume.emplace(QStringLiteral("config-volume"));
            if (!volume->mounted()) {
                std::printf("skipped the full volume: this process may not mount a tmpfs\n");
                continue;
            }
            config = volume->path();
        }
        const QByteArray oldHome = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
        saveSetting("Lumori Deluxe", "Mail Accounts", "SMTP", "Home");
        saveSetting("Lumori Deluxe", "SMTP Home", "Server", "smtp.example.org");
        saveSetting("Lumori Deluxe", "SMTP Home", "Password", "secret");
        for (int i = 0; i < 40; ++i)
            saveSetting("Lumori Deluxe", "WindowState", QStringLiteral("Key%1").arg(i), QString(40, u'x'));
        const QString file = configFolder() + "/lumori deluxe.ini";
        const QByteArray old = testsupport::readFile(file);
        ASSERT_GT(old.size(), 1500);

        int error = 0;
        try {
            std::optional<testsupport::FileSizeLimit> limit;
            if (how == Full::SizeLimit)
                limit.emplace(old.size() + 10);
            else
                volume->fill();
            saveSetting("Lumori Deluxe", "SMTP Loopback sink", "Server", QString(300, u's'));
        } catch (const files::SaveError& e) {
            error = e.error();
        }
        EXPECT_EQ(error, how == Full::SizeLimit ? EFBIG : ENOSPC);
        EXPECT_EQ(testsupport::readFile(file), old);
        EXPECT_EQ(getSetting("Lumori Deluxe", "SMTP Home", "Password"), "secret");
        EXPECT_EQ(QDir(configFolder()).entryList(QDir::Files | QDir::Hidden),
                  (QStringList{"lumori deluxe.ini", "lumori deluxe.ini.lock"}));
        qputenv("XDG_CONFIG_HOME", oldHome);
    }

    // Unreadable (here: a folder where the file belongs): refused, left as it is.
    const QString folder = configFolder() + "/unreadable.ini";
    QDir().mkpath(folder + "/inside");
    EXPECT_THROW(saveSetting("Unreadable", "Section", "Key", "value"), files::SaveError);
    EXPECT_TRUE(QFileInfo(folder + "/inside").isDir());
}
