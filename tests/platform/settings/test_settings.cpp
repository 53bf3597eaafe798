#include "platform/files/ReadFile.h"
#include "platform/settings/Settings.h"
#include "tests/common/FullDisk.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <thread>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace settings;

// Texts in failures as C strings, their CRs and LFs shown.
static void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << testing::PrintToString(bytes.toStdString()); }
static void PrintTo(const QString& text, std::ostream* os) { *os << testing::PrintToString(text.toStdString()); }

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

// A change that would make the file larger than a settings file may be (which no read
// would take again) is refused as on a full disk: the file stays byte for byte, reads
// as before and takes a change that fits.
TEST(UserSettings, AChangeThatWouldOutgrowTheBoundIsRefused)
{
    const QByteArray head = "[Email]\nCarrier=smtp\n; ";
    const QByteArray written = head + QByteArray(files::SettingsFileBound - head.size() - 11, 'x') + "\n";
    const QString file = testsupport::writeFile(configFolder() + "/outgrown.ini", written);
    int error = 0;
    QString message;
    try {
        saveSetting("Outgrown", "Email", "Attachments", "Yes");
    } catch (const files::SaveError& e) {
        error = e.error();
        message = QString::fromLocal8Bit(e.what());
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(message, "Cannot write " + file + ": it would be larger than 16 MiB");
    EXPECT_TRUE(testsupport::readFile(file) == written);
    EXPECT_EQ(getSetting("Outgrown", "Email", "Carrier"), "smtp");
    saveSetting("Outgrown", "Email", "Carrier", "mapi");
    EXPECT_EQ(getSetting("Outgrown", "Email", "Carrier"), "mapi");
    EXPECT_EQ(QFileInfo(file).size(), files::SettingsFileBound - 10);
}

// A settings file edited by hand: a line that is not UTF-8 (a Latin-1 password) is read as
// Windows-1252 and written again byte for byte; a header written with blanks around it
// (or after a byte-order mark) is that header, so its keys stay in it; a rewrite that
// loses nothing keeps no copy.
TEST(UserSettings, AHandWrittenFileIsReadWholeAndKeptByteForByte)
{
    const QString file = configFolder() + "/handwritten.ini";
    const QByteArray written = "\xef\xbb\xbf[SMTP Home]\n"
                               "Password=p\xe4ss\xa7" "1\n"
                               "Server=mail.example\n"
                               "[Directories] \n"
                               "Last=/home/u/Bilder/M\xfcnchen\n"
                               "  [Padded]\t\r\n"
                               "Key=value\r\n"
                               "[Noted] ; kept for the backup job\n"
                               "Key=noted\n"
                               "[Twice]\r\r\n"
                               "Key=twice\r\r\n";
    testsupport::writeFile(file, written);
    EXPECT_EQ(getSetting("Handwritten", "SMTP Home", "Password"), QString::fromUtf8("p\u00e4ss\u00a71"));
    EXPECT_EQ(getSetting("Handwritten", "Directories", "Last"), QString::fromUtf8("/home/u/Bilder/M\u00fcnchen"));
    EXPECT_EQ(getSetting("Handwritten", "SMTP Home", "Last", "none"), "none");
    EXPECT_EQ(getSetting("Handwritten", "Padded", "Key"), "value");
    EXPECT_EQ(getSetting("Handwritten", "Noted", "Key"), "noted");
    EXPECT_EQ(getSetting("Handwritten", "Twice", "Key"), "twice");

    saveSetting("Handwritten", "SMTP Home", "Server", QString::fromUtf8("smtp.\u00e9xample"));
    saveSetting("Handwritten", "Directories", "Next", "/srv");
    EXPECT_EQ(testsupport::readFile(file), QByteArray("\xef\xbb\xbf[SMTP Home]\n"
                                                      "Password=p\xe4ss\xa7" "1\n"
                                                      "Server=smtp.\xc3\xa9xample\n"
                                                      "[Directories] \n"
                                                      "Last=/home/u/Bilder/M\xfcnchen\n"
                                                      "Next=/srv\n"
                                                      "  [Padded]\t\r\n"
                                                      "Key=value\r\n"
                                                      "[Noted] ; kept for the backup job\n"
                                                      "Key=noted\n"
                                                      "[Twice]\r\r\n"
                                                      "Key=twice\r\r\n"));
    EXPECT_EQ(getSetting("Handwritten", "SMTP Home", "Password"), QString::fromUtf8("p\u00e4ss\u00a71"));
    EXPECT_EQ(getAllSettings("Handwritten", "Directories").size(), 2);
    EXPECT_EQ(QDir(configFolder()).entryList({"handwritten.ini*"}, QDir::Files | QDir::Hidden),
              (QStringList{"handwritten.ini", "handwritten.ini.lock"}));
}

// Lines the reader cannot place (text before any section, a line with neither a header
// nor "=") would be lost to a rewrite: the file is kept as it was, once, before its
// first rewrite, private to the user.
TEST(UserSettings, AFileNotReadWholeIsKeptBeforeItsFirstRewrite)
{
    const QString file = configFolder() + "/damaged.ini";
    const QByteArray written = "stray text\n[Email]\n; a note of the user's\nCarrier=smtp\n";
    testsupport::writeFile(file, written);
    EXPECT_EQ(getSetting("Damaged", "Email", "Carrier"), "smtp");
    EXPECT_FALSE(QFileInfo::exists(file + "_corrupt(1)")); // reading alone keeps nothing
    testsupport::writeFile(file + "_corrupt(1)", "an older copy");

    saveSetting("Damaged", "Email", "Attachments", "Yes");
    EXPECT_EQ(testsupport::readFile(file + "_corrupt(1)"), "an older copy");
    EXPECT_EQ(testsupport::readFile(file + "_corrupt(2)"), written);
    EXPECT_EQ(QFileInfo(file + "_corrupt(2)").permissions() & 0x0077, QFileDevice::Permissions());
    EXPECT_EQ(testsupport::readFile(file), "[Email]\n; a note of the user's\nCarrier=smtp\nAttachments=Yes\n");
    saveSetting("Damaged", "Email", "Attachments", "");
    EXPECT_FALSE(QFileInfo::exists(file + "_corrupt(3)"));
}

// A settings file the user keeps elsewhere and links into place: a change is written
// where the link leads; the link stays and the file stays the user's alone.
TEST(UserSettings, ALinkedFileIsWrittenWhereTheLinkLeads)
{
    const QString dots = testsupport::makeFolder("settings-dotfiles");
    const QString real = testsupport::writeFile(dots + "/linked.ini", "[Preference Settings]\nColour=blue\n");
    ASSERT_TRUE(QFile::setPermissions(real, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QDir().mkpath(configFolder());
    const QString link = configFolder() + "/linked.ini";
    ASSERT_TRUE(QFile::link(real, link));
    saveSetting("Linked", "Preference Settings", "Size", "10");
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(testsupport::readFile(real), "[Preference Settings]\nColour=blue\nSize=10\n");
    EXPECT_EQ(QFileInfo(real).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
    EXPECT_EQ(getSetting("Linked", "Preference Settings", "Colour"), "blue");
}

namespace {

// The type of what stands at path (not following a link), 0 for nothing.
mode_t typeAt(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

} // namespace

// A settings file that is not a regular file, or larger than a settings file may be, is
// never waited for nor read whole: reading answers the default, a change is refused with
// a message saying what it is, and nothing is written or kept beside it.
TEST(UserSettings, AFileThatIsNoRegularFileOrTooLargeIsRefusedWithoutWaiting)
{
    QDir().mkpath(configFolder());
    int n = 0;
    for (const testsupport::Hostile shape : testsupport::hostileShapes()) {
        SCOPED_TRACE(testsupport::hostileName(shape));
        const QString app = QStringLiteral("Hostile %1").arg(++n);
        const QString file = configFolder() + "/hostile " + QString::number(n) + ".ini";
        ASSERT_TRUE(testsupport::makeHostile(shape, file, files::SettingsFileBound + 1));
        const mode_t type = typeAt(file);
        const QByteArray answer = testsupport::inChild([&] {
            QByteArray said = getSetting(app, "A", "B", "default").toUtf8() + '|';
            try {
                saveSetting(app, "A", "B", "new");
            } catch (const files::SaveError& e) {
                said += e.what();
            }
            return said;
        });
        EXPECT_EQ(answer, "default|Cannot read " + QFile::encodeName(file) + ": "
                              + testsupport::hostileReason(shape, "16 MiB"));
        EXPECT_EQ(typeAt(file), type);
        EXPECT_TRUE(QDir(configFolder()).entryList({"hostile*_corrupt*", ".lumori-save-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

// A settings file linked to /dev/null keeps no settings: it reads as empty and a change
// is discarded without a word. Linked to a FIFO or a socket, a change is refused with a
// message naming it, and that stays as it was.
TEST(UserSettings, ALinkToWhatIsNoRegularFileIsNeverReplaced)
{
    const QString nodes = testsupport::makeFolder("settings-nodes");
    QDir().mkpath(configFolder());
    for (const testsupport::SpecialNode& c : testsupport::specialNodes()) {
        SCOPED_TRACE(c.name);
        const QString node = nodes + "/" + c.name;
        if (!testsupport::makeSpecialNode(c, node))
            continue;
        const QString app = QStringLiteral("Linked %1").arg(c.name);
        const QString file = configFolder() + "/linked " + c.name + ".ini";
        ASSERT_TRUE(QFile::link(node, file));
        // In a child: a FIFO read blocking would wait there for ever.
        const QByteArray answer = testsupport::inChild([&] {
            QByteArray said;
            try {
                saveSetting(app, "A", "B", "new");
            } catch (const files::SaveError& e) {
                said = e.what();
            }
            return getSetting(app, "A", "B", "default").toUtf8() + '|' + said;
        });
        ASSERT_TRUE(answer.startsWith("default|")) << answer.constData();
        const QString refused = QString::fromUtf8(answer.mid(8));
        if (c.kind)
            EXPECT_TRUE(refused.contains(QStringLiteral("it leads to ") + c.kind)
                        || refused.contains(node + ", " + c.kind))
                << qPrintable(refused);
        else
            EXPECT_EQ(refused, QString());
        EXPECT_EQ(typeAt(node), mode_t(c.type));
        EXPECT_EQ(typeAt(file), mode_t(S_IFLNK));
        EXPECT_TRUE(QDir(nodes).entryList({".lumori-save-*"}, QDir::AllEntries | QDir::Hidden).isEmpty());
    }
}

// A file edited by hand keeps its comment lines (";" or "#"), blank lines and line ends
// (LF, CR LF, mixed) through a change of one key: every line but the changed one is
// written back byte for byte, a new line takes the file's line end, and nothing counts
// as damaged.
TEST(UserSettings, CommentsAndLineEndsStayAsTheyStand)
{
    struct Case {
        const char* what;
        QByteArray written;
        const char* key;
        QByteArray expected;
    };
    const Case cases[] = {
        {"comments", "; written by hand\n\n[Email]\n# the carrier\nCarrier=smtp\n  ; indented\n\n[Other]\nX=1\n",
         "Carrier", "; written by hand\n\n[Email]\n# the carrier\nCarrier=changed\n  ; indented\n\n[Other]\nX=1\n"},
        {"a new key", "[Email]\n# the carrier\nCarrier=smtp\n\n[Other]\nX=1\n", "Added",
         "[Email]\n# the carrier\nCarrier=smtp\nAdded=changed\n\n[Other]\nX=1\n"},
        {"CR LF", "[Email]\r\n; note\r\nCarrier=smtp\r\nServer=a\r\n", "Carrier",
         "[Email]\r\n; note\r\nCarrier=changed\r\nServer=a\r\n"},
        {"CR LF, a new key", "[Email]\r\nCarrier=smtp\r\n", "Added", "[Email]\r\nCarrier=smtp\r\nAdded=changed\r\n"},
        {"mixed", "[Email]\r\nCarrier=smtp\nServer=a\r\n#x\r\r\n", "Server",
         "[Email]\r\nCarrier=smtp\nServer=changed\r\n#x\r\r\n"},
        {"Latin-1", "; caf\xe9\n[Email]\nPassword=p\xe4ss\x81\n# M\xfcnchen\nCarrier=smtp\n", "Carrier",
         "; caf\xe9\n[Email]\nPassword=p\xe4ss\x81\n# M\xfcnchen\nCarrier=changed\n"},
        {"no last line end", "[Email]\nCarrier=smtp", "Carrier", "[Email]\nCarrier=changed"},
        {"no last line end, a new key", "[Email]\nCarrier=smtp", "Added", "[Email]\nCarrier=smtp\nAdded=changed\n"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = QStringLiteral("Kept %1").arg(++n);
        const QString file = testsupport::writeFile(configFolder() + "/kept " + QString::number(n) + ".ini", c.written);
        saveSetting(app, "Email", c.key, "changed");
        EXPECT_EQ(testsupport::readFile(file), c.expected);
        EXPECT_EQ(getSetting(app, "Email", c.key), "changed");
        EXPECT_FALSE(QFileInfo::exists(file + "_corrupt(1)"));
    }
    // A key that begins like a comment stays a key.
    saveSetting("Kept 1", "Email", "#hash", "v");
    EXPECT_EQ(getSetting("Kept 1", "Email", "#hash"), "v");
}

// A file not read whole whose rewrite then fails (here a file-size limit; a file mounted
// into place does the same with EBUSY) is kept once for each damaged content, not once
// for every run that tries again.
TEST(UserSettings, ADamagedFileIsKeptOnceForEachContent)
{
    const QString file = configFolder() + "/damaged again.ini";
    const QByteArray damaged = "stray\n[A]\nK=v\n";
    testsupport::writeFile(file, damaged);
    const QString longValue(400, u'x');
    for (int run = 0; run < 3; ++run) {
        const testsupport::FileSizeLimit limit(200);
        EXPECT_THROW(saveSetting("Damaged Again", "A", "Long", longValue), files::SaveError);
    }
    EXPECT_EQ(testsupport::readFile(file), damaged);
    EXPECT_EQ(testsupport::readFile(file + "_corrupt(1)"), damaged);
    EXPECT_FALSE(QFileInfo::exists(file + "_corrupt(2)"));

    // Other damage is another copy.
    const QByteArray other = "other stray\n[A]\nK=v\n";
    testsupport::writeFile(file, other);
    saveSetting("Damaged Again", "A", "K", "w");
    EXPECT_EQ(testsupport::readFile(file + "_corrupt(1)"), damaged);
    EXPECT_EQ(testsupport::readFile(file + "_corrupt(2)"), other);
    EXPECT_EQ(testsupport::readFile(file), "[A]\nK=w\n");
}

// A line that is not UTF-8 reads as Windows-1252, where the five bytes that code leaves
// undefined read as U+FFFD, as every name of the system shows them; the line's bytes stay
// as they are while it is unchanged, and giving the value back as read changes nothing.
TEST(UserSettings, BytesUndefinedInWindows1252ReadAsReplacementCharactersAndStay)
{
    const QByteArray written = "[Email]\nPassword=\x81\x8d\x8f\x90\x9d\x80\n";
    const QString file = testsupport::writeFile(configFolder() + "/undefined.ini", written);
    const QString read = getSetting("Undefined", "Email", "Password");
    EXPECT_EQ(read, QString::fromUtf8("\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\u20AC"));
    saveSetting("Undefined", "Email", "Password", read);
    saveSetting("Undefined", "Email", "Carrier", "smtp");
    EXPECT_EQ(testsupport::readFile(file), written + "Carrier=smtp\n");
}

// Whatever line ends a file has (LF, CR LF, CR alone, CR CR LF, a mix, a last line end
// cut short or missing), every line reads as a line of its own, and keys and a section
// added to it read back with all that was there: a new line never runs on from the line
// before it. Lines not changed stay byte for byte; a lone CR gets its LF only where a
// new line now follows it in a file that has LF line ends.
TEST(UserSettings, EveryLineEndReadsAsOneAndNewLinesStandOnTheirOwn)
{
    struct Case {
        const char* what;
        QByteArray written;
        QByteArray expected;
    };
    const Case cases[] = {
        {"LF", "[Email]\nCarrier=smtp\nServer=a\n[Other]\nX=1\n",
         "[Email]\nCarrier=smtp\nServer=a\nAdded=new\n[Other]\nX=1\nY=2\n[Mail Accounts]\nSMTP=Home\n"},
        {"CR LF cut before its last LF", "[Email]\r\nCarrier=smtp\r\nServer=a\r\n[Other]\r\nX=1\r",
         "[Email]\r\nCarrier=smtp\r\nServer=a\r\nAdded=new\r\n[Other]\r\nX=1\r\nY=2\r\n[Mail Accounts]\r\nSMTP=Home\r\n"},
        {"CR LF without a last line end", "[Email]\r\nCarrier=smtp\r\nServer=a\r\n[Other]\r\nX=1",
         "[Email]\r\nCarrier=smtp\r\nServer=a\r\nAdded=new\r\n[Other]\r\nX=1\r\nY=2\r\n[Mail Accounts]\r\nSMTP=Home\r\n"},
        {"CR only", "[Email]\rCarrier=smtp\rServer=a\r[Other]\rX=1\r",
         "[Email]\rCarrier=smtp\rServer=a\rAdded=new\r[Other]\rX=1\rY=2\r[Mail Accounts]\rSMTP=Home\r"},
        {"LF, the last line ending in a CR", "[Email]\nCarrier=smtp\nServer=a\n[Other]\nX=1\r",
         "[Email]\nCarrier=smtp\nServer=a\nAdded=new\n[Other]\nX=1\r\nY=2\n[Mail Accounts]\nSMTP=Home\n"},
        {"a lone CR inside", "[Email]\r\nCarrier=smtp\rServer=a\r\n[Other]\r\nX=1\r\n",
         "[Email]\r\nCarrier=smtp\rServer=a\r\nAdded=new\r\n[Other]\r\nX=1\r\nY=2\r\n[Mail Accounts]\r\nSMTP=Home\r\n"},
        {"a header and a key ending in a lone CR", "[Email]\rCarrier=smtp\r\nServer=a\r[Other]\r\nX=1\r\n",
         "[Email]\rCarrier=smtp\r\nServer=a\r\nAdded=new\r\n[Other]\r\nX=1\r\nY=2\r\n[Mail Accounts]\r\nSMTP=Home\r\n"},
        {"mixed, CR CR LF", "[Email]\r\r\nCarrier=smtp\nServer=a\r\r\n[Other]\rX=1\r",
         "[Email]\r\r\nCarrier=smtp\nServer=a\r\r\nAdded=new\r\n[Other]\rX=1\r\nY=2\r\n[Mail Accounts]\r\nSMTP=Home\r\n"},
        {"CR only, blank lines and a comment", "[Email]\rCarrier=smtp\r\r; note\rServer=a\r\r[Other]\rX=1\r\r",
         "[Email]\rCarrier=smtp\r\r; note\rServer=a\rAdded=new\r\r[Other]\rX=1\rY=2\r\r[Mail Accounts]\rSMTP=Home\r"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = QStringLiteral("Line Ends %1").arg(++n);
        const QString file = testsupport::writeFile(configFolder() + "/line ends " + QString::number(n) + ".ini", c.written);
        saveSetting(app, "Other", "Y", "2");
        saveSetting(app, "Mail Accounts", "SMTP", "Home");
        saveSetting(app, "Email", "Added", "new");
        EXPECT_EQ(testsupport::readFile(file), c.expected);
        using Entries = QList<QPair<QString, QString>>;
        EXPECT_EQ(getAllSettings(app, "Email"), (Entries{{"Carrier", "smtp"}, {"Server", "a"}, {"Added", "new"}}));
        EXPECT_EQ(getAllSettings(app, "Other"), (Entries{{"X", "1"}, {"Y", "2"}}));
        EXPECT_EQ(getAllSettings(app, "Mail Accounts"), (Entries{{"SMTP", "Home"}}));
        EXPECT_FALSE(QFileInfo::exists(file + "_corrupt(1)"));
        // Saving what is there changes nothing.
        saveSetting(app, "Mail Accounts", "SMTP", "Home");
        EXPECT_EQ(testsupport::readFile(file), c.expected);
    }
}

// A registry hive is the same kind of file: one cut before its last LF keeps its value,
// and a key added to it reads back.
TEST(Registry, AHiveCutBeforeItsLastLineFeedKeepsEveryValue)
{
    const QString hive = configFolder() + "/registry/HKEY_CURRENT_USER.ini";
    testsupport::writeFile(hive, "[Software\\\\Lumori]\r\n@=sz:default\r\nv:Count=dword:3\r");
    setValue(Root::CurrentUser, "Software\\Lumori\\Mail", "Program", {RegSz, "mailer", 0});
    const auto count = queryValue(Root::CurrentUser, "Software\\Lumori", "Count");
    ASSERT_TRUE(count);
    EXPECT_EQ(count->type, RegDword);
    EXPECT_EQ(count->dword, 3u);
    const auto program = queryValue(Root::CurrentUser, "Software\\Lumori\\Mail", "Program");
    ASSERT_TRUE(program);
    EXPECT_EQ(program->text, "mailer");
    EXPECT_EQ(testsupport::readFile(hive), "[Software\\\\Lumori]\r\n@=sz:default\r\nv:Count=dword:3\r\n"
                                           "[Software\\\\Lumori\\\\Mail]\r\nv:Program=sz:mailer\r\n");
}

// Keys and values that look like comments, headers or line ends read back as saved, and
// a second save of the key changes its one line.
TEST(UserSettings, AwkwardKeysAndValuesReadBackAsSaved)
{
    struct Case {
        const char* what;
        QString key;
        QString value;
    };
    const Case cases[] = {
        {"blank, semicolon", " ;k", "v"},
        {"blanks, hash", "  # k", "v"},
        {"tab, semicolon", "\t;k", "v"},
        {"semicolon", ";k", "v"},
        {"hash", "#k", "v"},
        {"bracket", "[k", "v"},
        {"header-like", " [k] ", "v"},
        {"equals", "k=x", "=y"},
        {"backslash", "\\;k", "\\"},
        {"CR and LF", "a\rb\nc", "x\r\ny\r"},
        {"blank", " ", " ;v "},
        {"value like a comment", "k", "; v"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = QStringLiteral("Awkward %1").arg(++n);
        const QString file = configFolder() + "/awkward " + QString::number(n) + ".ini";
        saveSetting(app, "Keys", c.key, c.value);
        saveSetting(app, "Keys", "next", "after");
        EXPECT_EQ(getSetting(app, "Keys", c.key, "missing"), c.value);
        saveSetting(app, "Keys", c.key, c.value + "2");
        using Entries = QList<QPair<QString, QString>>;
        EXPECT_EQ(getAllSettings(app, "Keys"), (Entries{{c.key, c.value + "2"}, {"next", "after"}}));
        EXPECT_EQ(testsupport::readFile(file).count('\n'), 3) << testsupport::readFile(file).constData();
    }
    // As earlier runs wrote them.
    const QString file = testsupport::writeFile(configFolder() + "/awkward stored.ini",
                                                "[Keys]\n\\;k=v\n\\#k=w\na\\eb=c\\od\\c\nm=x\\r\\ny\\\\\n");
    using Entries = QList<QPair<QString, QString>>;
    EXPECT_EQ(getAllSettings("Awkward Stored", "Keys"),
              (Entries{{";k", "v"}, {"#k", "w"}, {"a=b", "c[d]"}, {"m", "x\r\ny\\"}}));
}

// A look-up in a section of many lines (through the keys kept of it) finds what one in a
// section of a few lines finds (by a walk through it): the first section and the first key
// of a name, compared without regard to case (each character folded as a comparison folds
// it, beyond ASCII too, also where names that differ only in case alternate), a name as it
// reads (its escapes read, a line that is not UTF-8 as Windows-1252, also where the same
// bytes read as UTF-8 on another line, a byte-order mark in front of a line left out).
TEST(UserSettings, ALookUpInALargeSectionFindsWhatAWalkFinds)
{
    const QByteArray keys = "Plain=1\n"
                            "PLAIN=2\n"
                            "Gr\xc3\xb6\xc3\x9f" "e=utf8\n"
                            "M\xfc" "nchen=latin1\n"
                            "a\\eb=escaped\n"
                            "\\kk=escape first\n"
                            "kk=plain second\n"
                            "\xef\xbb\xbf" "bom=after a mark\n"
                            "\xc3\xa9t\xc3\xa9=\xe9t\xe9\n"
                            "\xc3\xa8=UTF-8 first\n"
                            "\xe8=Windows-1252 second\n"
                            "\xe0=Windows-1252 first\n"
                            "\xc3\xa0=UTF-8 second\n"
                            "\xc3\x84hre=first\n"
                            "\xc3\xa4hre=second\n"
                            "\xc3\x84hre=third\n"
                            "\xc3\xa4hre=fourth\n"
                            "\xc3\xa4y=\xe9\n"
                            "\xc3\xa4y=UTF-8 after the same bytes read as Windows-1252\n";
    const QByteArray rest = "[big]\nPlain=other\nOnly=second\n[a\\ob]\nk=v\n"
                            "[\xc3\x84rger]\nk=first\n[\xc3\xa4rger]\nk=second\n[\xc3\x84rger]\nk=third\n";
    QByteArray padding;
    for (int i = 0; i < 500; ++i)
        padding += "pad" + QByteArray::number(i) + "=x\n";
    struct Query {
        QString section;
        QString key;
        QString expected;
    };
    const Query queries[] = {
        {"Big", "plain", "1"},
        {"BIG", "Plain", "1"},
        {"big", QString::fromUtf8("GR\u00d6\u00dfE"), "utf8"},
        {"big", QString::fromUtf8("M\u00dcNCHEN"), "latin1"},
        {"big", "A=B", "escaped"},
        {"big", "KK", "escape first"},
        {"big", QString::fromUtf8("\u212ak"), "escape first"}, // a Kelvin sign folds to k
        {"big", "BOM", "after a mark"},
        {"big", QString::fromUtf8("\u00e3\u00a9t\u00e3\u00a9"), QString::fromUtf8("\u00e9t\u00e9")},
        {"big", QString::fromUtf8("\u00c8"), "UTF-8 first"},
        {"big", QString::fromUtf8("\u00c0"), "Windows-1252 first"},
        {"big", QString::fromUtf8("\u00e4HRE"), "first"},
        {"big", QString::fromUtf8("\u00c4Y"), "UTF-8 after the same bytes read as Windows-1252"},
        {"big", QString::fromUtf8("\u00c3\u00a4Y"), QString::fromUtf8("\u00e9")},
        {"big", "Only", "-"},
        {"big", "nothing", "-"},
        {"A[B", "K", "v"},
        {QString::fromUtf8("\u00e4RGER"), "K", "first"},
        {"nowhere", "k", "-"},
    };
    const QByteArray small = "[Big]\n" + keys + rest;
    const QByteArray large = "[Big]\n" + padding + keys + padding + rest;
    for (const QByteArray& written : {small, large}) {
        SCOPED_TRACE(written.size());
        const QString app = QStringLiteral("Look Up %1").arg(written.size());
        testsupport::writeFile(configFolder() + "/" + app.toLower() + ".ini", written);
        for (const Query& q : queries)
            EXPECT_EQ(getSetting(app, q.section, q.key, "-"), q.expected) << qPrintable(q.key);
        // The first of two keys removed, the second is the first.
        EXPECT_TRUE(deleteSetting(app, "big", "plain"));
        EXPECT_EQ(getSetting(app, "Big", "Plain", "-"), "2");
    }
}

// The lines a change wrote are kept for the next read in this process, their sections
// found where the change moved them: every look-up finds what a read of the file written
// finds (here, through a copy of it read afresh), whatever the change (a key changed,
// removed or added, sections added, a section removed) and whatever the file's line ends.
TEST(UserSettings, TheLinesAChangeWroteFindWhatAFreshReadFinds)
{
    const QByteArray written = "; kept\r\n[A]\r\nk=1\r\n[Dup]\r\nk=first\r\n\r\n[B]\r\nk=2\r\nj=3\r\n[dup]\r\nk=second\r\n"
                               "[Gone]\r\nk=4\r\n[X\\oY]\r\nk=5\r";
    const QString file = testsupport::writeFile(configFolder() + "/rewritten.ini", written);
    const std::function<void()> changes[] = {
        [] { saveSetting("Rewritten", "A", "k", "changed"); },
        [] { saveSetting("Rewritten", "B", "new", "appended"); },
        [] { saveSettings("Rewritten", {{"New", "k", "6"}, {"Newer", "k", "7"}, {"A", "k2", "8"}}); },
        [] { deleteSetting("Rewritten", "B", "j"); },
        [] { saveSetting("Rewritten", "X[Y", "k", "9"); },
        [] { deleteSetting("Rewritten", "Gone"); },
        [] { deleteSetting("Rewritten", "Dup"); },
        [] { saveSetting("Rewritten", "Gone", "k", "back"); },
    };
    const QStringList sections = {"A", "a", "B", "Dup", "New", "NEWER", "Gone", "X[Y", "Missing"};
    const QStringList keys = {"k", "K2", "j", "new", "missing"};
    int n = 0;
    for (const auto& change : changes) {
        SCOPED_TRACE(++n);
        change();
        testsupport::writeFile(configFolder() + QStringLiteral("/fresh %1.ini").arg(n), testsupport::readFile(file));
        const QString fresh = QStringLiteral("Fresh %1").arg(n);
        for (const QString& section : sections) {
            EXPECT_EQ(getAllSettings("Rewritten", section), getAllSettings(fresh, section)) << qPrintable(section);
            for (const QString& key : keys)
                EXPECT_EQ(getSetting("Rewritten", section, key, "-"), getSetting(fresh, section, key, "-"))
                    << qPrintable(section + " " + key);
        }
    }
    EXPECT_EQ(getSetting("Rewritten", "Dup", "k"), "second");
    EXPECT_EQ(getSetting("Rewritten", "Gone", "k"), "back");
}

// A file of lone CRs (a file with CR line ends holding a long run of blank lines, or a
// file of CRs alone) is read in one pass: each CR of a run ends a line, and the run is
// looked at once, not again from each of its CRs (which would not end for a run of a
// few MiB). The read runs in a child process that an alarm ends where it would not end.
TEST(UserSettings, ALongRunOfLoneCarriageReturnsIsReadInOnePass)
{
    const QByteArray run(1 << 19, '\r');
    testsupport::writeFile(configFolder() + "/lone crs.ini", "[A]\rk=v\r" + run + "[B]\rj=w");
    const QByteArray answer = testsupport::inChild([] {
        return (getSetting("Lone CRs", "A", "k") + u'/' + getSetting("Lone CRs", "B", "j")).toUtf8();
    });
    EXPECT_EQ(answer, "v/w");
}

// A settings file or registry hive the user marked read-only (in a folder the user may
// write) is not rewritten: a change is refused as for a file the user cannot write, the
// file stays byte for byte with its mode, and what it holds still reads.
TEST(UserSettings, AFileMarkedReadOnlyIsNotRewritten)
{
    QDir().mkpath(configFolder() + "/registry");
    struct Case {
        const char* what;
        QString file;
        QByteArray written;
        std::function<void()> change;
        std::function<QString()> read;
    };
    const Case cases[] = {
        {"settings", configFolder() + "/read only.ini", "[Email]\nCarrier=smtp\n",
         [] { saveSetting("Read Only", "Email", "Attachments", "Yes"); },
         [] { return getSetting("Read Only", "Email", "Carrier"); }},
        {"a deletion", configFolder() + "/read only 2.ini", "[Email]\nCarrier=smtp\n",
         [] { deleteSetting("Read Only 2", "Email"); }, [] { return getSetting("Read Only 2", "Email", "Carrier"); }},
        {"a registry hive", configFolder() + "/registry/HKEY_CLASSES_ROOT.ini", "[Software\\\\Mail]\n@=sz:smtp\n",
         [] { setValue(Root::ClassesRoot, "Software\\Mail", "Program", {RegSz, "mailer", 0}); },
         [] { return queryValue(Root::ClassesRoot, "Software\\Mail", {}).value_or(RegValue{}).text; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(c.file, c.written);
        ASSERT_EQ(::chmod(QFile::encodeName(c.file).constData(), 0444), 0);
        QString refused;
        try {
            c.change();
        } catch (const files::SaveError& e) {
            EXPECT_EQ(e.error(), EACCES);
            refused = QString::fromLocal8Bit(e.what());
        }
        EXPECT_EQ(refused, "Cannot write " + c.file + ": it is read-only");
        EXPECT_EQ(testsupport::readFile(c.file), c.written);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(c.file).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
        EXPECT_EQ(c.read(), "smtp");
        EXPECT_FALSE(QFileInfo::exists(c.file + "_corrupt(1)"));
        EXPECT_TRUE(QDir(QFileInfo(c.file).path()).entryList({".lumori-save-*"}, QDir::Files | QDir::Hidden).isEmpty());
        QFile::remove(c.file);
    }
}

namespace {

// Gives a file a modification (and access) time.
void setFileTime(const QString& file, qint64 seconds, long nanoseconds)
{
    const struct timespec times[2] = {{time_t(seconds), nanoseconds}, {time_t(seconds), nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
}

// Writes bytes over a file's own bytes at a place: the same file, the same size.
void writeInPlace(const QString& file, qint64 at, const QByteArray& bytes)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pwrite(fd, bytes.constData(), size_t(bytes.size()), at), ssize_t(bytes.size()));
    ::close(fd);
}

// The bytes this process has read through read calls so far (the kernel's count), or -1
// where the kernel keeps none.
qint64 bytesRead()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar: "))
            return line.mid(7).toLongLong();
    return -1;
}

// Lets the clock move past the moment a file's times were set: the lines read of a file
// are taken again without a look at its bytes only once its times are 20 ms behind the
// moment it was read (a change in the same tick could keep them).
void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }

} // namespace

// A file not changed since it was read is not read and split again: its lines are kept
// while the file at the name is the same file (device and inode) with the same size,
// modification time and change time, to the nanosecond; an access then reads none of its
// bytes. A time a nanosecond apart within the same second, or another file of the same
// size and times renamed into place, is read at the next access.
TEST(UserSettings, AFileIsReadAndSplitAgainOnlyWhenItChanged)
{
    // Larger than anything else an access reads, so that a read of the file shows.
    const QByteArray note = "; " + QByteArray(64 * 1024, 'x') + "\n";
    const QString file = testsupport::writeFile(configFolder() + "/kept lines.ini", "[A]\nk=1\n" + note);
    const qint64 then = ::time(nullptr) - 3600;
    setFileTime(file, then, 123456789);
    settle();
    EXPECT_EQ(getSetting("Kept Lines", "A", "k"), "1");
    const qint64 before = bytesRead();
    EXPECT_EQ(getSetting("Kept Lines", "A", "k"), "1");
    EXPECT_EQ(getAllSettings("Kept Lines", "A"), (QList<QPair<QString, QString>>{{"k", "1"}}));
    if (before >= 0)
        EXPECT_LT(bytesRead() - before, note.size());

    writeInPlace(file, 6, "2");
    setFileTime(file, then, 123456790);
    EXPECT_EQ(getSetting("Kept Lines", "A", "k"), "2");

    const QString other = testsupport::writeFile(configFolder() + "/kept lines other", "[A]\nk=3\n" + note);
    setFileTime(other, then, 123456790);
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(file).constData()), 0);
    EXPECT_EQ(getSetting("Kept Lines", "A", "k"), "3");

    // A change is made to the file as it is now, and its lines read back.
    saveSetting("Kept Lines", "A", "j", "4");
    EXPECT_EQ(testsupport::readFile(file), "[A]\nk=3\nj=4\n" + note);
    EXPECT_EQ(getSetting("Kept Lines", "A", "j"), "4");
}

// Another program that writes the file over in place with the same size and puts its
// modification time back (as cp -p, touch -d or rsync --inplace -t do) moves its change
// time: the next read in this process sees the other program's value, and the next change
// keeps it.
TEST(UserSettings, AFileWrittenOverInPlaceWithItsTimePutBackIsReadAgain)
{
    const QString file = testsupport::writeFile(configFolder() + "/in place.ini", "[Mail]\nA=1111\nB=x\n");
    const qint64 then = ::time(nullptr) - 3600;
    setFileTime(file, then, 123456789);
    settle();
    EXPECT_EQ(getSetting("In Place", "Mail", "A"), "1111");
    EXPECT_EQ(getSetting("In Place", "Mail", "A"), "1111");

    writeInPlace(file, 9, "2222");
    setFileTime(file, then, 123456789);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
    ASSERT_EQ(st.st_size, 18);
    ASSERT_EQ(st.st_mtim.tv_sec, then);
    ASSERT_EQ(st.st_mtim.tv_nsec, 123456789);
    EXPECT_EQ(getSetting("In Place", "Mail", "A"), "2222");
    saveSetting("In Place", "Mail", "B", "y");
    EXPECT_EQ(testsupport::readFile(file), "[Mail]\nA=2222\nB=y\n");
}

namespace {

// What tells one state of a file from another: the file, its size and its times.
struct FileState {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    struct timespec modified {};
    struct timespec changed {};
    bool operator==(const FileState& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
            && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
            && changed.tv_nsec == o.changed.tv_nsec;
    }
};

FileState stateOf(const QString& file)
{
    struct stat st {};
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
}

} // namespace

// A change that changes nothing (a value saved as the file holds it, its key written in
// another case; several such values at once; a registry value as the hive holds it; a
// value of a file not read whole) leaves the file untouched: the very same file with its
// times, and no copy kept beside it.
TEST(UserSettings, ASaveOfWhatTheFileHoldsLeavesItUntouched)
{
    QDir().mkpath(configFolder() + "/registry");
    struct Case {
        const char* what;
        QString file;
        QByteArray written;
        std::function<void()> save;
    };
    const Case cases[] = {
        {"a value", configFolder() + "/untouched.ini", "[WindowState]\nMain_Left=120\n",
         [] { saveSetting("Untouched", "windowstate", "MAIN_LEFT", "120"); }},
        {"values", configFolder() + "/untouched 2.ini", "[Email]\r\nCarrier=smtp\r\n; note\r\nAttachments=Yes",
         [] { saveSettings("Untouched 2", {{"Email", "Attachments", "Yes"}, {"EMAIL", "carrier", "smtp"}}); }},
        {"a file not read whole", configFolder() + "/untouched 3.ini", "stray\n[A]\nK=v\n",
         [] { saveSetting("Untouched 3", "A", "K", "v"); }},
        {"a registry value", configFolder() + "/registry/HKEY_LOCAL_MACHINE.ini", "[Software\\\\Mail]\n@=sz:smtp\n",
         [] { setValue(Root::LocalMachine, "software\\mail", {}, {RegSz, "smtp", 0}); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::writeFile(c.file, c.written);
        const FileState before = stateOf(c.file);
        settle();
        c.save();
        EXPECT_TRUE(stateOf(c.file) == before);
        EXPECT_EQ(testsupport::readFile(c.file), c.written);
        EXPECT_FALSE(QFileInfo::exists(c.file + "_corrupt(1)"));
        QFile::remove(c.file);
    }
}

// The lines kept never hide a change another writer makes in the same tick of the clock
// the file's times come from: a file whose times are not yet behind the moment it is read
// (here, a modification time ahead of the clock) is read again at each access.
TEST(UserSettings, AChangeInTheSameTickAsTheReadIsSeen)
{
    const QString file = testsupport::writeFile(configFolder() + "/same tick.ini", "[A]\nk=1\n");
    const qint64 ahead = ::time(nullptr) + 3600;
    setFileTime(file, ahead, 5000);
    EXPECT_EQ(getSetting("Same Tick", "A", "k"), "1");
    writeInPlace(file, 6, "2");
    setFileTime(file, ahead, 5000);
    EXPECT_EQ(getSetting("Same Tick", "A", "k"), "2");
}

// A file of millions of line ends (lone CRs, blank lines, CR LFs) reads with every key it
// holds, and a change to it keeps all its lines byte for byte.
TEST(UserSettings, AFileOfMillionsOfLineEndsReadsWhole)
{
    struct Case {
        const char* what;
        QByteArray end;
    };
    const Case cases[] = {{"lone CRs", "\r"}, {"blank lines", "\n"}, {"CR LFs", "\r\n"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString app = QStringLiteral("Line Ends Galore %1").arg(++n);
        QByteArray written = "[A]" + c.end + "k=v" + c.end;
        written += c.end.repeated(4 * 1024 * 1024 / c.end.size());
        written += "; a note" + c.end + "[B]" + c.end + "j=w" + c.end;
        const QString file = testsupport::writeFile(configFolder() + "/line ends galore " + QString::number(n) + ".ini",
                                                    written);
        EXPECT_EQ(getSetting(app, "A", "k"), "v");
        EXPECT_EQ(getSetting(app, "B", "j"), "w");
        saveSetting(app, "B", "added", "x");
        EXPECT_TRUE(testsupport::readFile(file) == written + "added=x" + c.end);
        EXPECT_EQ(getAllSettings(app, "B"), (QList<QPair<QString, QString>>{{"j", "w"}, {"added", "x"}}));
        EXPECT_FALSE(QFileInfo::exists(file + "_corrupt(1)"));
    }
}
