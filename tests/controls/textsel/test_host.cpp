// lumori-host --textsel: the selector's rows and its open preview in one screenshot, and
// the settings file it keeps in the host's data folder.
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(TextSelHost, ScreenshotWithPreviewAndSettingsFile)
{
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    const QString shot = data.filePath(QStringLiteral("textsel.png"));
    const auto run = testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM),
                                             {QStringLiteral("--textsel"), QStringLiteral("--offscreen"),
                                              QStringLiteral("--screenshot"), shot});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(run.out.contains(QStringLiteral("text selector with 5 rows, preview open"))) << run.out;
    const QImage img(shot);
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 300);
    // The settings were written back on the way out.
    EXPECT_TRUE(QFileInfo::exists(data.filePath(QStringLiteral("lumori/textsel.kvx"))));
}
