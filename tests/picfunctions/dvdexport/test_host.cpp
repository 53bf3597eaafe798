// lumori-host --dvd-export as a user runs it: a relative picture folder and output
// folder, and pictures with names from the wild.

#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <gtest/gtest.h>

TEST(DvdExportHost, RelativeFolderAndNamesFromTheWild)
{
    const QString work = testsupport::makeFolder(QStringLiteral("dvdhost"));
    QDir().mkpath(work + QStringLiteral("/pics"));
    const QString longName = QString(251, u'M');
    for (const QString& base : {QStringLiteral("a"), QStringLiteral("CON"), longName}) {
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        ASSERT_TRUE(img.save(work + QStringLiteral("/pics/") + base + QStringLiteral(".jpg"), "JPG", 90));
    }
    QProcess p;
    p.setWorkingDirectory(work);
    p.start(QStringLiteral(LUMORI_HOST_PROGRAM), {QStringLiteral("--offscreen"), QStringLiteral("--dvd-export"),
                                                  QStringLiteral("pics"), QStringLiteral("--to"), QStringLiteral("out")});
    ASSERT_TRUE(p.waitForFinished(testsupport::ChildProgramAllowanceMs));
    const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(p.readAllStandardError()));
    EXPECT_TRUE(out.contains(QStringLiteral("(unavailable 0, invalid 0)"))) << qPrintable(out);
    const QStringList slides = QDir(work + QStringLiteral("/out/pics")).entryList(QDir::Files, QDir::Name);
    // In name order: a, CON, then the long name, cut to the file system's 255 bytes.
    EXPECT_TRUE(slides.contains(QStringLiteral("0002-O CON.jpg"))) << qPrintable(slides.join(u'\n'));
    EXPECT_TRUE(slides.contains(QStringLiteral("0003-O ") + QString(244, u'M') + QStringLiteral(".jpg")));
    EXPECT_TRUE(slides.contains(QStringLiteral("9999-E The End.jpg"))) << qPrintable(slides.join(u'\n'));
}
