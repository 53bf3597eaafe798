// lumori-host places the browser on its main window by default: opened on a folder
// it shows the folder's first page of thumbnails, and writes the window's picture
// once that page is filled.

#include "BrowserFixture.h"

#include "platform/automation/FileNames.h"

#include <QFileInfo>
#include <QImage>

#include <sys/stat.h>

namespace {

testsupport::ProgramRun runHost(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM), args);
}

bool shows(const QImage& img, const QColor& colour)
{
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2) {
            const QColor c = img.pixelColor(x, y);
            if (std::abs(c.red() - colour.red()) < 20 && std::abs(c.green() - colour.green()) < 20 &&
                std::abs(c.blue() - colour.blue()) < 20)
                return true;
        }
    return false;
}

} // namespace

TEST(LumoriHostBrowser, OpensTheBrowserOnAFolder)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("host pictures"));
    const QColor colours[] = {QColor(230, 20, 20), QColor(20, 200, 40), QColor(30, 40, 220)};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(browsertest::picture(colours[i], 400, 300)
                        .save(QDir(folder).filePath(QStringLiteral("photo%1.%2").arg(i).arg(i == 1 ? "png" : "jpg"))));
    testsupport::writeFile(QDir(folder).filePath(QStringLiteral("notes.txt")), "not listed");
    const QString shot = QDir(testsupport::testRoot()).filePath(QStringLiteral("browser.png"));

    const testsupport::ProgramRun r = runHost({folder, QStringLiteral("--offscreen"), QStringLiteral("--screenshot"), shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.contains(QStringLiteral("3 pictures, page 0 to 2 shown"))) << r.out;
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    EXPECT_GE(picture.width(), 800);
    for (const QColor& c : colours)
        EXPECT_TRUE(shows(picture, c)) << c.name();

    // A folder without pictures shows the hint and ends all the same.
    const QString empty = testsupport::makeFolder(QStringLiteral("nothing here"));
    const testsupport::ProgramRun e = runHost({empty, QStringLiteral("--offscreen")});
    EXPECT_EQ(e.exitCode, 0) << e.err;
    EXPECT_TRUE(e.out.contains(QStringLiteral("no pictures in"))) << e.out;

    // A folder that does not exist.
    EXPECT_EQ(runHost({folder + QStringLiteral("/missing"), QStringLiteral("--offscreen")}).exitCode, 2);
}

TEST(LumoriHostBrowser, WritesSamplePictures)
{
    const QString folder = QDir(testsupport::testRoot()).filePath(QStringLiteral("samples"));
    const testsupport::ProgramRun r = runHost({QStringLiteral("--make-samples"), folder, QStringLiteral("--offscreen")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    EXPECT_EQ(files.size(), 24);
    int png = 0;
    for (const QString& f : files) {
        const QImage img(QDir(folder).filePath(f));
        EXPECT_FALSE(img.isNull()) << f;
        png += f.endsWith(QLatin1String(".png"));
    }
    EXPECT_GT(png, 0);
    EXPECT_LT(png, 24);
}

// The odd files of the demo folder: a picture with a Latin-1 name (bytes kept), a
// folder of such a name, a FIFO, an empty and a truncated file, all named like
// pictures. The browser lists and pages them without blocking.
TEST(LumoriHostBrowser, WritesOddFilesAndShowsThem)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("odd"));
    const testsupport::ProgramRun r = runHost({QStringLiteral("--make-wild-files"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const QByteArray dir = fsname::encode(folder);
    struct stat st {};
    ASSERT_EQ(::stat((dir + "/caf\xe9 Latin-1.jpg").constData(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_size > 1000);
    const off_t whole = st.st_size;
    ASSERT_EQ(::stat((dir + "/Gr\xfc\xdf" "e/S\xe9ville.png").constData(), &st), 0);
    ASSERT_EQ(::stat((dir + "/fifo.jpg").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat((dir + "/empty.jpg").constData(), &st), 0);
    EXPECT_EQ(st.st_size, 0);
    ASSERT_EQ(::stat((dir + "/truncated.jpg").constData(), &st), 0);
    EXPECT_TRUE(st.st_size > 0 && st.st_size < whole); // the same JPEG cut short

    const testsupport::ProgramRun shown = runHost({folder, QStringLiteral("--offscreen")});
    EXPECT_EQ(shown.exitCode, 0) << shown.err;
    EXPECT_TRUE(shown.out.contains(QStringLiteral("4 pictures, page 0 to 3 shown"))) << shown.out;

    // Qt's clean-up of the test folder would not find these names.
    ::unlink((dir + "/caf\xe9 Latin-1.jpg").constData());
    ::unlink((dir + "/Gr\xfc\xdf" "e/S\xe9ville.png").constData());
    ::rmdir((dir + "/Gr\xfc\xdf" "e").constData());
}

// The browser's pop-up menus opened by the host over a folder of pictures (no album,
// no editors), and the hint picture of an empty folder by the milestones reached.
TEST(LumoriHostBrowser, ShowsTheMenusAndTheHintPictures)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("menu pictures"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(browsertest::picture(QColor(40 + 60 * i, 120, 200 - 50 * i), 300, 200)
                        .save(QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i))));
    const QString gridShot = QDir(testsupport::testRoot()).filePath(QStringLiteral("menu-grid.png"));
    const testsupport::ProgramRun g =
        runHost({folder, QStringLiteral("--menu"), QStringLiteral("grid"), QStringLiteral("--offscreen"),
                 QStringLiteral("--screenshot"), gridShot});
    ASSERT_EQ(g.exitCode, 0) << g.err;
    // Two selected: the single-picture entries disabled; no album, no editors.
    for (const char* entry : {"_View", "_Rename image", "Delete selected images", "_Add images to album", "_Edit   . . .",
                              "More Options   . . ./_Copy image to clipboard", "Email selected images"})
        EXPECT_TRUE(g.out.contains(QStringLiteral("  ") + QLatin1String(entry) + u'\n')) << entry << "\n" << g.out;
    EXPECT_FALSE(QImage(gridShot).isNull());

    const QString treeShot = QDir(testsupport::testRoot()).filePath(QStringLiteral("menu-tree.png"));
    const testsupport::ProgramRun t =
        runHost({folder, QStringLiteral("--menu"), QStringLiteral("tree"), QStringLiteral("--offscreen"),
                 QStringLiteral("--screenshot"), treeShot});
    ASSERT_EQ(t.exitCode, 0) << t.err;
    for (const char* entry : {"  Copy\n", "  _Add folder to album\n", "  Print all images in folder\n"})
        EXPECT_TRUE(t.out.contains(QLatin1String(entry))) << entry << "\n" << t.out;
    EXPECT_FALSE(QImage(treeShot).isNull());

    // The hint pictures: none reached, three, all six.
    const std::pair<int, const char*> hints[] = {{0, "hint picture 0 shown"}, {3, "hint picture 4 shown"},
                                                 {6, "the logo shown"}};
    QImage previous;
    for (const auto& [n, text] : hints) {
        const QString shot = QDir(testsupport::testRoot()).filePath(QStringLiteral("hint%1.png").arg(n));
        const testsupport::ProgramRun h = runHost(
            {QStringLiteral("--hint"), QString::number(n), QStringLiteral("--offscreen"), QStringLiteral("--screenshot"), shot});
        ASSERT_EQ(h.exitCode, 0) << h.err;
        EXPECT_TRUE(h.out.contains(QLatin1String(text))) << h.out;
        const QImage picture(shot);
        ASSERT_FALSE(picture.isNull());
        EXPECT_FALSE(shows(picture, QColor(255, 0, 255))) << "the key colour is transparent";
        EXPECT_NE(picture, previous);
        previous = picture;
    }
}
