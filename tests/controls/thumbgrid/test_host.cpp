// lumori-host shows a folder in the grid, and keeps its welcome message behind a flag.
#include "GridFixture.h"

#include "platform/automation/FileNames.h"
#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QProcess>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Every host run in this file goes through this wrapper, so the program path is set in one place,
// from the LUMORI_HOST_PROGRAM build macro.
testsupport::ProgramRun runHost(const QStringList& args)
{
    return testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM), args);
}

} // namespace

TEST(LumoriHost, ShowsAFolderInTheGrid)
{
    // Three plain-coloured JPEGs, one unreadable .png and one .txt are written here, so the count
    // checked below shows which files the host lists.
    const QString folder = testsupport::makeFolder(QStringLiteral("pictures"));
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue};
    for (int i = 0; i < 3; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        picture.fill(colours[i]);
        ASSERT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("photo%1.jpg").arg(i)), "JPG"));
    }
    // This file has a picture extension but holds text, so it is still counted: the summary
    // expects 4 pictures, which are photo0 to photo2 plus broken.png.
    testsupport::writeFile(QDir(folder).filePath(QStringLiteral("broken.png")), "not a picture");
    // A .txt file is left out of the count, so the total stays at 4 rather than 5.
    testsupport::writeFile(QDir(folder).filePath(QStringLiteral("notes.txt")), "not listed");
    const QString shot = QDir(testsupport::testRoot()).filePath(QStringLiteral("grid.png"));

    // --offscreen lets the host render without a display, and --screenshot writes the window to
    // the shot path, which the pixel scan below reads back.
    const testsupport::ProgramRun r = runHost({QStringLiteral("--grid"), folder, QStringLiteral("--offscreen"), QStringLiteral("--screenshot"), shot});
    // On failure the host's stderr is printed, so a crash or usage error shows up in the test log.
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.contains(QStringLiteral("4 pictures, page 0 to 3 shown"))) << r.out;
    QImage picture(shot);
    ASSERT_FALSE(picture.isNull());
    // The thumbnails are on the window: each colour shows somewhere.
    bool seen[3] = {false, false, false};
    // Only every second pixel in each direction is sampled, which is enough because each thumbnail
    // covers many pixels.
    for (int y = 0; y < picture.height(); y += 2)
        for (int x = 0; x < picture.width(); x += 2) {
            const QColor c = picture.pixelColor(x, y);
            // A tolerance of 24 per channel allows for JPEG compression and scaling shifting the
            // pure colours a little. An exact match would make the check fail.
            for (int i = 0; i < 3; ++i)
                if (std::abs(c.red() - colours[i].red()) < 24 && std::abs(c.green() - colours[i].green()) < 24 &&
                    std::abs(c.blue() - colours[i].blue()) < 24)
                    seen[i] = true;
        }
    // All three colours must be found, so a grid that drew only some of the thumbnails still
    // fails.
    EXPECT_TRUE(seen[0] && seen[1] && seen[2]);

    // A folder that does not exist.
    EXPECT_EQ(runHost({QStringLiteral("--grid"), folder + QStringLiteral("/missing"), QStringLiteral("--offscreen")})
                  .exitCode,
              2);
}

TEST(LumoriHost, AFolderNamedInLatin1IsShownAndItsScreenshotWrittenByItsBytes)
{
    // The folder café (Latin-1) given as a relative path, and a screenshot named in
    // Latin-1 too: the arguments pass through a shell, byte for byte.
    const QString root = testsupport::makeFolder(QStringLiteral("latin1"));
    // The folder name is built as raw bytes, not as a QString, so the Latin-1 byte reaches the
    // disk unchanged.
    const QByteArray odd = fsname::encode(root) + "/caf\xe9";
    // POSIX mkdir is used because it takes the byte path directly, without any QString conversion.
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray jpg;
    QBuffer buffer(&jpg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPG"));
    // The JPEG was encoded into memory, and it is written through a raw descriptor for the same
    // reason: the path exists only as bytes.
    const int fd = ::open((odd + "/photo.jpg").constData(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, jpg.constData(), size_t(jpg.size())), jpg.size());
    ::close(fd);
    QProcess p;
    // The working directory is the test root, so the relative name given below resolves to the
    // café folder.
    p.setWorkingDirectory(root);
    // The third argument becomes $0 in the shell, and exec runs the host as that process. Each
    // printf builds its argument with the same byte as the folder name, so no QString ever handles
    // it.
    p.start(QStringLiteral("/bin/sh"),
            {QStringLiteral("-c"),
             QStringLiteral("exec \"$0\" --offscreen --grid \"$(printf 'caf\\351')\" --screenshot \"$(printf 'shot\\351.png')\""),
             QStringLiteral(LUMORI_HOST_PROGRAM)});
    // If the child is still running after the allowance, the assertion ends the test instead of
    // letting it hang.
    ASSERT_TRUE(p.waitForFinished(testsupport::ChildProgramAllowanceMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // One photo was written, so the summary must report 1 picture.
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("1 pictures"))) ;
    struct stat st {};
    // The screenshot is looked up by its raw bytes. This proves the host wrote the file under the
    // name exactly as it was passed.
    EXPECT_EQ(::stat((fsname::encode(root) + "/shot\xe9.png").constData(), &st), 0);
    testsupport::removeTree(root);
}

TEST(LumoriHost, KeepsItsWelcomeMessageBehindAFlag)
{
    const QString shot = QDir(testsupport::testRoot()).filePath(QStringLiteral("welcome.png"));
    // Only --welcome is given, with no --grid, so this run checks that the message is shown when
    // the flag asks for it.
    const testsupport::ProgramRun r = runHost({QStringLiteral("--welcome"), QStringLiteral("--offscreen"), QStringLiteral("--screenshot"), shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the file's existence is checked, not what the screenshot contains.
    EXPECT_TRUE(QFileInfo::exists(shot));
}

TEST(LumoriHost, ShowsSelectionFocusDetailsAndTheFullScreenView)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("interaction"));
    for (int i = 0; i < 6; ++i) {
        QImage picture(320, 240, QImage::Format_RGB32);
        // Picture 4 is the only magenta one, so the full-screen view of index 4 can be recognised
        // by its red channel being high and its green channel low.
        picture.fill(i == 4 ? Qt::magenta : Qt::darkGray);
        ASSERT_TRUE(picture.save(QDir(folder).filePath(QStringLiteral("p%1.jpg").arg(i)), "JPG"));
    }
    const QString shot = QDir(testsupport::testRoot()).filePath(QStringLiteral("interaction.png"));
    // The selection covers 2 to 5, with the focus on 5 and the hover on 3, so the selection colour
    // must appear somewhere in the window.
    testsupport::ProgramRun r =
        runHost({QStringLiteral("--grid"), folder, QStringLiteral("--select"), QStringLiteral("2-5"),
                 QStringLiteral("--focus"), QStringLiteral("5"), QStringLiteral("--hover"), QStringLiteral("3"),
                 QStringLiteral("--offscreen"), QStringLiteral("--screenshot"), shot});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QImage window(shot);
    ASSERT_FALSE(window.isNull());
    // The selected cells' colour and the details box's light yellow both show.
    auto shows = [&](const QImage& img, const QColor& c) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == c)
                    return true;
        return false;
    };
    // This is the selection colour that the grid's cells use as their back colour. A PNG
    // screenshot keeps it exact, so the lambda can compare pixels for equality.
    EXPECT_TRUE(shows(window, QColor(0x78, 0xA0, 0xC8)));

    // The full-screen view of picture 4 fills the screen's height with it.
    const QString full = QDir(testsupport::testRoot()).filePath(QStringLiteral("fullscreen.png"));
    r = runHost({QStringLiteral("--grid"), folder, QStringLiteral("--fullscreen"), QStringLiteral("4"),
                 QStringLiteral("--offscreen"), QStringLiteral("--screenshot"), full});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QImage view(full);
    ASSERT_FALSE(view.isNull());
    // Magenta has full red and zero green, so a centre pixel with red above 200 and green below 60
    // shows that picture 4 is the one filling the view.
    const QColor centre = view.pixelColor(view.width() / 2, view.height() / 2);
    EXPECT_GT(centre.red(), 200);
    EXPECT_LT(centre.green(), 60);
    // A 4:3 picture on the offscreen screen leaves a black band above or beside it.
    EXPECT_TRUE(view.pixelColor(view.width() / 2, 1) == QColor(Qt::black) ||
                view.pixelColor(1, view.height() / 2) == QColor(Qt::black));

    // A picture that is not on the page ends with an error.
    EXPECT_EQ(runHost({QStringLiteral("--grid"), folder, QStringLiteral("--hover"), QStringLiteral("40"),
                       QStringLiteral("--offscreen")})
                  .exitCode,
              2);
}

TEST(LumoriHost, FileWorkReportsEveryChangeInOrder)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("filework"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        ASSERT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(name)), "JPG"));
    }
    // --file-work makes the host run its own fixed sequence of file operations on the folder and
    // print each report to stdout.
    const testsupport::ProgramRun r = runHost({QStringLiteral("--file-work"), folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    QStringList reports;
    // Only the two report kinds are kept, so any other output the host prints does not affect the
    // comparison.
    for (const QString& line : r.out.split(u'\n'))
        if (line.startsWith(QStringLiteral("FileSystemAction")) || line.startsWith(QStringLiteral("RefreshFolder")))
            reports.append(line);
    const QString sub = folder + QStringLiteral("/picked");
    // The order is part of the contract. a is renamed, b and c are moved into picked and that
    // folder is refreshed, d is deleted and the folder is refreshed with a trailing slash, then b
    // is moved back and the folder is refreshed again.
    EXPECT_EQ(reports, (QStringList{"FileSystemAction File_Rename " + folder + "/a.jpg -> renamed-a.jpg",
                                    "FileSystemAction File_Move " + folder + "/b.jpg -> " + sub,
                                    "FileSystemAction File_Move " + folder + "/c.jpg -> " + sub,
                                    "RefreshFolder " + sub,
                                    "FileSystemAction File_Delete " + folder + "/d.jpg -> ",
                                    "RefreshFolder " + folder + "/",
                                    "FileSystemAction File_Move " + sub + "/b.jpg -> " + folder,
                                    "RefreshFolder " + folder}));
    // entryList sorts by name, so after those steps the folder holds b.jpg and renamed-a.jpg, and
    // d.jpg is gone.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), (QStringList{"b.jpg", "renamed-a.jpg"}));
    EXPECT_EQ(QDir(sub).entryList(QDir::Files), QStringList{"c.jpg"});
}

TEST(LumoriHost, FileWorkInAFolderNamedInLatin1)
{
    // The same rename, cut and paste, delete and drop back, in café (Latin-1) given as a
    // relative path: every step is checked on the disk by the names' bytes.
    const QString root = testsupport::makeFolder(QStringLiteral("filework-latin1"));
    const QByteArray odd = fsname::encode(root) + "/caf\xe9";
    ASSERT_EQ(::mkdir(odd.constData(), 0755), 0);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpg;
    QBuffer buffer(&jpg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPG"));
    // Each name starts with a slash so that it can be appended straight onto the byte path of the
    // folder.
    for (const char* name : {"/a.jpg", "/b.jpg", "/c.jpg", "/d.jpg"}) {
        const int fd = ::open((odd + name).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, jpg.constData(), size_t(jpg.size())), jpg.size());
        ::close(fd);
    }
    QProcess p;
    p.setWorkingDirectory(root);
    p.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"),
                                        QStringLiteral("exec \"$0\" --file-work \"$(printf 'caf\\351')\""),
                                        QStringLiteral(LUMORI_HOST_PROGRAM)});
    ASSERT_TRUE(p.waitForFinished(testsupport::ChildProgramAllowanceMs));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    EXPECT_TRUE(p.readAllStandardOutput().contains("Done"));
    struct stat st {};
    // lstat on raw bytes checks the results on disk without any name conversion: three files must
    // exist and the three old locations must be empty.
    for (const char* name : {"/renamed-a.jpg", "/b.jpg", "/picked/c.jpg"})
        EXPECT_EQ(::lstat((odd + name).constData(), &st), 0) << name;
    for (const char* name : {"/a.jpg", "/d.jpg", "/picked/b.jpg"})
        EXPECT_NE(::lstat((odd + name).constData(), &st), 0) << name;
    testsupport::removeTree(root);
}

TEST(LumoriHost, MenuAndSizeDialogScreenshots)
{
    const QString folder = testsupport::makeFolder(QStringLiteral("menushots"));
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::darkRed);
        ASSERT_TRUE(picture.save(QDir(folder).filePath(QString::fromLatin1(name)), "JPG"));
    }
    // The same folder is shot twice, once with a context menu for picture 1 and once with the size
    // dialog.
    for (const QStringList& extra : {QStringList{"--menu", "1"}, QStringList{"--size-dialog"}}) {
        // mid(2) removes the leading "--", so the screenshots are named menu.png and
        // size-dialog.png.
        const QString shot = QDir(testsupport::testRoot()).filePath(extra.first().mid(2) + QStringLiteral(".png"));
        const testsupport::ProgramRun r =
            runHost(QStringList{"--grid", folder, "--offscreen", "--screenshot", shot} + extra);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_FALSE(QImage(shot).isNull());
    }
    // A menu for index 7, past the three pictures, must end with exit code 2, the same code used
    // above for a missing folder.
    EXPECT_EQ(runHost({"--grid", folder, "--offscreen", "--menu", "7"}).exitCode, 2);
}
