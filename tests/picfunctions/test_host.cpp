// lumori-host --export as a user runs it: the text items it offers the export's text
// selector, a relative picture folder and disc root, and names from the wild in the
// slide-show file.

#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <cstdio>

// Runs the host on a folder of three pictures, then checks three results: the text-item lines it
// prints, the file names under disc/Images, and the filename attributes in disc/pics.xml.
TEST(ExportHost, TextItemsAndNamesFromTheWild)
{
    const QString work = testsupport::makeFolder(QStringLiteral("exporthost"));
    QDir().mkpath(work + QStringLiteral("/pics"));
    // Two of the names differ only in letter case. The expected disc listing keeps "Case.jpg" and
    // writes the other as "case (1).jpg", so the export treats names that are equal apart from
    // case as a clash and numbers one of them.
    for (const QString& base : {QStringLiteral("caf\u00E9"), QStringLiteral("Case"), QStringLiteral("case")}) {
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::darkYellow);
        ASSERT_TRUE(img.save(work + QStringLiteral("/pics/") + base + QStringLiteral(".jpg"), "JPG", 90));
    }
    QProcess p;
    // The arguments "pics" and "disc" are relative, so they resolve against this working
    // directory, which is the test's own folder.
    p.setWorkingDirectory(work);
    p.start(QStringLiteral(LUMORI_HOST_PROGRAM), {QStringLiteral("--offscreen"), QStringLiteral("--export"),
                                                  QStringLiteral("pics"), QStringLiteral("--to"), QStringLiteral("disc")});
    // False means the program did not finish within the allowance, and the assert ends the test
    // there rather than reading a process that is still running.
    ASSERT_TRUE(p.waitForFinished(testsupport::ChildProgramAllowanceMs));
    const QString out = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(p.readAllStandardError()));
    // The selector shows each item's prefix, its separator and its codes apart.
    EXPECT_TRUE(out.contains(QStringLiteral("Text item: File name, prefix \"File: \", separator \"\", new line")))
        << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("Text item: Date modified, prefix \"Date: \", separator \"\", new line")));
    // QDir::Name without IgnoreCase sorts by character code. So "Case" comes before both
    // lower-case names, and "café" comes before "case (1)" because f precedes s.
    EXPECT_EQ(QDir(work + QStringLiteral("/disc/Images")).entryList(QDir::Files, QDir::Name),
              (QStringList{"Case.jpg", "caf\u00E9.jpg", "case (1).jpg"}));
    QFile xml(work + QStringLiteral("/disc/pics.xml"));
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    QXmlStreamReader reader(&xml);
    QStringList files;
    // Collects the filename attribute of every image element; the hasError check below reports any
    // parse error that stopped the loop early.
    while (!reader.atEnd())
        if (reader.readNext() == QXmlStreamReader::StartElement && reader.name() == QLatin1String("image"))
            files << reader.attributes().value(QStringLiteral("filename")).toString();
    EXPECT_FALSE(reader.hasError()) << qPrintable(reader.errorString());
    EXPECT_EQ(files.size(), 3);
    // Listed names are relative to the disc root, with the Images folder in front and a backslash
    // as separator.
    EXPECT_TRUE(files.contains(QStringLiteral("Images\\caf\u00E9.jpg"))) << qPrintable(files.join(u' '));
}

// The run of a folder holding a Latin-1 name and a name with two blanks in a row: every
// name the slide-show file gives, as an XML reader that applies the file's document
// type reads it, is a file on the disc.
TEST(ExportHost, ListedNamesAreTheNamesOnTheDisc)
{
    const QString work = testsupport::makeFolder(QStringLiteral("exportnames"));
    QDir().mkpath(work + QStringLiteral("/pics"));
    // The Latin-1 name is a raw byte string that is not valid UTF-8, so it cannot go through a
    // QString path. The picture is saved under a plain name and then moved with the C rename call,
    // which takes the encoded bytes.
    for (const QByteArray& name : {QByteArray("caf\xe9.jpg"), QByteArray("Holiday  2024.jpg")}) {
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        const QString plain = work + QStringLiteral("/pics/plain.jpg");
        ASSERT_TRUE(img.save(plain, "JPG", 90));
        ASSERT_EQ(::rename(QFile::encodeName(plain).constData(), (QFile::encodeName(work) + "/pics/" + name).constData()), 0);
    }
    QProcess p;
    p.setWorkingDirectory(work);
    p.start(QStringLiteral(LUMORI_HOST_PROGRAM), {QStringLiteral("--offscreen"), QStringLiteral("--export"),
                                                  QStringLiteral("pics"), QStringLiteral("--to"), QStringLiteral("disc")});
    ASSERT_TRUE(p.waitForFinished(testsupport::ChildProgramAllowanceMs));
    EXPECT_EQ(p.exitCode(), 0) << qPrintable(QString::fromLocal8Bit(p.readAllStandardError()));

    QProcess reader;
    // Python's minidom parser, a reader other than Qt's, prints each image's filename on its own
    // line.
    reader.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xml.dom.minidom\n"
                                 "for e in xml.dom.minidom.parse(sys.argv[1]).getElementsByTagName('image'):\n"
                                 "    print(e.getAttribute('filename'))\n"),
                  work + QStringLiteral("/disc/pics.xml")});
    ASSERT_TRUE(reader.waitForFinished(testsupport::ChildProgramAllowanceMs));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    QStringList listed = QString::fromUtf8(reader.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    listed.sort();
    // Sorting by code puts H before c. The expected text has one blank where the source name had
    // two, and the existence check below requires a disc file under exactly that name.
    EXPECT_EQ(listed.join(u'|'), QStringLiteral("Images\\Holiday 2024.jpg|Images\\caf\u00E9.jpg"));
    for (const QString& name : listed)
        EXPECT_TRUE(QFile::exists(work + QStringLiteral("/disc/") + QString(name).replace(u'\\', u'/')))
            << name.toStdString();
    // Equal counts mean the disc holds no picture that the slide-show file leaves out.
    EXPECT_EQ(QDir(work + QStringLiteral("/disc/Images")).entryList(QDir::Files).size(), listed.size());
}
