// lumori-host places the browser on its main window by default: opened on a folder
// it shows the folder's first page of thumbnails, and writes the window's picture
// once that page is filled.

#include "BrowserFixture.h"

#include <QFileInfo>
#include <QImage>

namespace {

testsupport::ProgramRun runHost(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM), args, 180000);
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
