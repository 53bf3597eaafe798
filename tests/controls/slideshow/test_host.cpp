// lumori-host --slideshow on real pictures: the screenshots of the first slide and of
// a transition frame.
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QFileInfo>
#include <QImage>
#include <gtest/gtest.h>

TEST(SlideShowHost, OffscreenShowSavesTheFirstSlideAndATransitionFrame)
{
    const QString pics = testsupport::makeFolder(QStringLiteral("pics"));
    const QString program = QStringLiteral(LUMORI_HOST_PROGRAM);
    ASSERT_EQ(testsupport::runProgram(program, {QStringLiteral("--make-samples"), pics}, 60000).exitCode, 0);
    const QString shot = testsupport::testRoot() + QStringLiteral("/slide.png");
    const testsupport::ProgramRun run = testsupport::runProgram(
        program, {QStringLiteral("--offscreen"), QStringLiteral("--slideshow"), pics, QStringLiteral("--transition"),
                  QStringLiteral("Wipes - Single"), QStringLiteral("--screenshot"), shot},
        120000);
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
        QStringLiteral(LUMORI_HOST_PROGRAM), {QStringLiteral("--offscreen"), QStringLiteral("--slideshow"), empty}, 30000);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.err.contains(QLatin1String("no pictures"))) << run.err;
}
