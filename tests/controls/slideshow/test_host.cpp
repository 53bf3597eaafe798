// lumori-host --slideshow on real pictures: the screenshots of the first slide and of
// a transition frame.
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"
#include "tests/common/Allowance.h"

#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

namespace {

// lumori-host run in folder with the arguments.
testsupport::ProgramRun runIn(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    p.start(QStringLiteral(LUMORI_HOST_PROGRAM), args);
    testsupport::ProgramRun r;
    if (!p.waitForFinished(testsupport::ChildProgramAllowanceMs)) {
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

TEST(SlideShowHost, OffscreenShowSavesTheFirstSlideAndATransitionFrame)
{
    const QString pics = testsupport::makeFolder(QStringLiteral("pics"));
    const QString program = QStringLiteral(LUMORI_HOST_PROGRAM);
    ASSERT_EQ(testsupport::runProgram(program, {QStringLiteral("--make-samples"), pics}).exitCode, 0);
    const QString shot = testsupport::testRoot() + QStringLiteral("/slide.png");
    const testsupport::ProgramRun run = testsupport::runProgram(
        program, {QStringLiteral("--offscreen"), QStringLiteral("--slideshow"), pics, QStringLiteral("--transition"),
                  QStringLiteral("Wipes - Single"), QStringLiteral("--screenshot"), shot});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const QImage slide(shot);
    ASSERT_FALSE(slide.isNull());
    // The first picture (an orange sky) fills the middle; its name stands below it.
    const QColor middle = slide.pixelColor(slide.width() / 2, slide.height() / 4);
    EXPECT_GT(middle.red(), 150) << middle.name();
    const QImage frame(testsupport::testRoot() + QStringLiteral("/slide-transition.png"));
    ASSERT_FALSE(frame.isNull());
    EXPECT_NE(frame, slide);
}

TEST(SlideShowHost, AnEmptyFolderIsRefused)
{
    const QString empty = testsupport::makeFolder(QStringLiteral("empty"));
    const testsupport::ProgramRun run = testsupport::runProgram(
        QStringLiteral(LUMORI_HOST_PROGRAM), {QStringLiteral("--offscreen"), QStringLiteral("--slideshow"), empty});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("no pictures"))) << run.err;
}

TEST(SlideShowHost, RelativeFolderAndScreenshotAreTheCurrentFoldersAndTheSaveIsChecked)
{
    // A relative folder of pictures plays, and a relative screenshot is written there.
    const QString root = testsupport::makeFolder(QStringLiteral("relative"));
    ASSERT_EQ(testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM),
                                      {QStringLiteral("--make-samples"), root + QStringLiteral("/pics")})
                  .exitCode,
              0);
    testsupport::ProgramRun run = runIn(root, {QStringLiteral("--offscreen"), QStringLiteral("--slideshow"),
                                               QStringLiteral("pics"), QStringLiteral("--screenshot"),
                                               QStringLiteral("shot.png")});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.contains(QLatin1String("screen saved to shot.png"))) << run.out;
    EXPECT_FALSE(QImage(root + QStringLiteral("/shot.png")).isNull());

    // A show with no picture to show saves nothing: the run fails and says so.
    testsupport::writeFile(root + QStringLiteral("/bad/broken.jpg"), "this is no picture");
    run = runIn(root, {QStringLiteral("--offscreen"), QStringLiteral("--slideshow"), QStringLiteral("bad"),
                       QStringLiteral("--screenshot"), QStringLiteral("bad.png")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(run.out.contains(QLatin1String("screen saved"))) << run.out;
    EXPECT_TRUE(run.err.contains(QLatin1String("bad.png was not written"))) << run.err;
    EXPECT_FALSE(QFileInfo::exists(root + QStringLiteral("/bad.png")));

    // Any mode whose screenshot cannot be written fails (a folder that is not there).
    run = runIn(root, {QStringLiteral("--offscreen"), QStringLiteral("--welcome"), QStringLiteral("--screenshot"),
                       QStringLiteral("missing/welcome.png")});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_TRUE(run.err.contains(QLatin1String("missing/welcome.png"))) << run.err;
}
