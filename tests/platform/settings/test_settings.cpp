#include "platform/settings/Settings.h"

#include <gtest/gtest.h>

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
