// lumori-host --info on a sample picture: the three texts printed and drawn.
#include "host/CraftedMetadata.h"
#include "platform/database/Connection.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>

namespace {

// Whether the panel between x0 and x1 holds dark (text) pixels below its title.
bool hasText(const QImage& img, int x0, int x1)
{
    int dark = 0;
    for (int y = 60; y < img.height(); y += 2)
        for (int x = x0; x < x1; x += 2)
            if (qGray(img.pixel(x, y)) < 80)
                ++dark;
    return dark > 200;
}

// A small JPEG whose EXIF holds an f-number of n/d and nothing else.
QByteArray jpegWithFNumber(quint32 n, quint32 d)
{
    using namespace lumorihost::crafted::detail;
    QByteArray tiff("II*\0", 4);
    le32(tiff, 8);
    tiff += ifd({{0x8769, 4, 1, 26}}); // the EXIF directory, at 8 + 18
    tiff += ifd({{0x829D, 5, 1, 44}}); // FNumber, its rational at 26 + 18
    le32(tiff, n);
    le32(tiff, d);
    QByteArray app1("\xFF\xE1", 2);
    be16(app1, quint32(2 + 6 + tiff.size()));
    app1 += QByteArray("Exif\0\0", 6) + tiff;
    QByteArray jpeg = smallJpeg();
    jpeg.insert(2, app1);
    return jpeg;
}

} // namespace

TEST(InfoHost, ASingleShowsAsItWasStoredInEveryText)
{
    // f/5.6 is stored as the Single nearest 5.6; the file text and the album text both
    // write it as "5.6", never as the digits of its binary value.
    const QString root = testsupport::makeFolder(QStringLiteral("single"));
    const QString pic = testsupport::writeFile(root + QStringLiteral("/f56.jpg"), jpegWithFNumber(56, 10));
    const testsupport::ProgramRun run =
        testsupport::runProgram(QStringLiteral(LUMORI_HOST_PROGRAM),
                                {QStringLiteral("--offscreen"), QStringLiteral("--info"), pic,
                                 QStringLiteral("--album"), root + QStringLiteral("/album.mdb")});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.out.count(QStringLiteral("f/5.6")), 2) << run.out.toStdString();
    EXPECT_FALSE(run.out.contains(QStringLiteral("5.59999"))) << run.out.toStdString();
}

TEST(InfoHost, PrintsAndDrawsTheThreeTexts)
{
    const QString program = QStringLiteral(LUMORI_HOST_PROGRAM);
    const QString root = testsupport::makeFolder(QStringLiteral("host"));
    const QString pic = root + QStringLiteral("/sample «1».jpg");
    ASSERT_EQ(testsupport::runProgram(program, {QStringLiteral("--make-exif-sample"), pic}).exitCode, 0);
    const QString album = root + QStringLiteral("/album.mdb");
    const QString shot = root + QStringLiteral("/info.png");
    const QStringList args = {QStringLiteral("--offscreen"), QStringLiteral("--info"), pic, QStringLiteral("--album"),
                              album, QStringLiteral("--screenshot"), shot};
    const testsupport::ProgramRun run = testsupport::runProgram(program, args);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("CREATE INDEX [IDX_EXIF_Flash] ON EXIF_Comments"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("File: sample µdlt;1µdgt;.jpg«br»"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("«bold»Keywords: «/bold»Pyramid, Egypt, Stone, Seven Wonders, Tavrin")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Distance: 500.00m«br»Flash fired"))) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("File: IMG007-23456.JPG«br»"))) << run.out.toStdString();
    const QImage img(shot);
    ASSERT_FALSE(img.isNull());
    const int third = img.width() / 3;
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(hasText(img, i * third + 20, (i + 1) * third - 20)) << "panel " << i;

    // Again on the same album: the columns stand, the picture is entered a second time.
    const testsupport::ProgramRun again = testsupport::runProgram(program, args);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_FALSE(again.out.contains(QStringLiteral("ALTER TABLE"))) << again.out.toStdString();
    EXPECT_TRUE(again.out.contains(QStringLiteral("Entered as picture 2"))) << again.out.toStdString();
}

TEST(InfoHost, EveryKeywordOfAPictureIsStored)
{
    // 16,000 keywords in one picture: the picture is entered as one transaction (one
    // commit, not one per keyword), and every keyword is in the album.
    const QString program = QStringLiteral(LUMORI_HOST_PROGRAM);
    const QString root = testsupport::makeFolder(QStringLiteral("keywords"));
    const QString pic = testsupport::writeFile(root + QStringLiteral("/keywords.jpg"),
                                               lumorihost::crafted::iptcKeywordsJpeg(16000));
    const QString album = root + QStringLiteral("/album.mdb");
    const testsupport::ProgramRun run =
        testsupport::runProgram(program, {QStringLiteral("--offscreen"), QStringLiteral("--info"), pic,
                                          QStringLiteral("--album"), album});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains(QStringLiteral("Entered as picture 1"))) << run.out.left(2000).toStdString();
    database::Connection c;
    c.Open(database::albumConnectionString(album));
    database::Recordset rs = c.Execute(QStringLiteral("SELECT COUNT(*), MIN(Keyword), MAX(Keyword) FROM Keywords WHERE PicId = 1"));
    EXPECT_EQ(rs.Fields(0).Value().toInt(), 16000);
    EXPECT_EQ(rs.Fields(1).Value().toString(), "keyword0");
    EXPECT_EQ(rs.Fields(2).Value().toString(), "keyword9999");
    rs.Close();
    c.Close();
}
