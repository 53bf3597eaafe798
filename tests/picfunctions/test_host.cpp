// lumori-host --export as a user runs it: the text items it offers the export's text
// selector, a relative picture folder and disc root, and names from the wild in the
// slide-show file.

#include "tests/common/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

TEST(ExportHost, TextItemsAndNamesFromTheWild)
{
    const QString work = testsupport::makeFolder(QStringLiteral("exporthost"));
    QDir().mkpath(work + QStringLiteral("/pics"));
    for (const QString& base : {QStringLiteral("caf\u00E9"), QStringLiteral("Case"), QStringLiteral("case")}) {
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::darkYellow);
        ASSERT_TRUE(img.save(work + QStringLiteral("/pics/") + base + QStringLiteral(".jpg"), "JPG", 90));
    }
    QProcess p;
    p.setWorkingDirectory(work);
    p.start(QStringLiteral(LUMORI_HOST_PROGRAM), {QStringLiteral("--offscreen"), QStringLiteral("--export"),
                                                  QStringLiteral("pics"), QStringLiteral("--to"), QStringLiteral("disc")});
    ASSERT_TRUE(p.waitForFinished(120000));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(p.readAllStandardError()));
    // The selector shows each item's prefix, its separator and its codes apart.
    EXPECT_TRUE(out.contains(QStringLiteral("Text item: File name, prefix \"File: \", separator \"\", new line")))
        << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("Text item: Date modified, prefix \"Date: \", separator \"\", new line")));
    EXPECT_EQ(QDir(work + QStringLiteral("/disc/Images")).entryList(QDir::Files, QDir::Name),
              (QStringList{"Case.jpg", "caf\u00E9.jpg", "case (1).jpg"}));
    QFile xml(work + QStringLiteral("/disc/pics.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    QStringList files;
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("image"))
            files << reader.attributes().value(QStringLiteral("filename")).toString();
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    EXPECT_EQ(files.size(), 3);
    EXPECT_TRUE(files.contains(QStringLiteral("Images\\caf\u00E9.jpg"))) << qPrintable(files.join(u' '));
}
