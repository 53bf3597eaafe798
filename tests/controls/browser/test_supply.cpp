// Thumbnail supply: the read-ahead list, album thumbnails (fit and frame), the volume
// check that every request passes, and the grid's smaller questions.

#include "BrowserFixture.h"

#include "controls/browser/BrowserRules.h"

using namespace browsertest;
using tessaly::browser::AlbumFit;
using tessaly::browser::fitAlbumThumbnail;
using tessaly::browser::readAheadIds;

namespace {

QList<qint32> range(qint32 from, qint32 to)
{
    QList<qint32> out;
    for (qint32 i = from; from <= to ? i <= to : i >= to; from <= to ? ++i : --i)
        out.append(i);
    return out;
}

} // namespace

TEST(ReadAhead, TheNextPageThenThePreviousOne)
{
    // A page of ids 0 to 19 of 100: 19 to 39, then 0.
    EXPECT_EQ(readAheadIds(0, 19, 99), range(19, 39) + QList<qint32>{0});
    // The last page, 80 to 99: 99, then 79 down to 59.
    EXPECT_EQ(readAheadIds(80, 99, 99), QList<qint32>{99} + range(79, 59));
    // A page in the middle, 40 to 49: 49 to 59, then 39 down to 29.
    EXPECT_EQ(readAheadIds(40, 49, 99), range(49, 59) + range(39, 29));
    // As the grid reports it (one past the page's last picture): 0 to 20 of 30.
    EXPECT_EQ(readAheadIds(0, 20, 29), range(20, 29) + QList<qint32>{0});
    // One picture, or nothing: no read-ahead.
    EXPECT_TRUE(readAheadIds(5, 5, 99).isEmpty());
    EXPECT_TRUE(readAheadIds(0, 0, 0).isEmpty());
}

TEST(AlbumThumbnails, FitAndFrame)
{
    using tessaly::browser::FrameEnlarged;
    using tessaly::browser::FrameKept;
    using tessaly::browser::FrameReduced;
    const struct {
        QSize picture, cell, size;
        imaging::Color frame;
    } cases[] = {
        {{200, 100}, {80, 60}, {80, 40}, FrameReduced},
        {{40, 30}, {80, 60}, {80, 60}, FrameEnlarged},
        {{50, 60}, {80, 60}, {50, 60}, FrameKept},   // the cell's height: kept
        {{80, 40}, {80, 60}, {80, 40}, FrameKept},   // the cell's width: kept
        {{100, 200}, {80, 60}, {30, 60}, FrameReduced},
        {{80, 60}, {80, 60}, {80, 60}, FrameKept},
        // One side matches but the other is larger than the cell: fitted all the same.
        {{80, 600}, {80, 60}, {8, 60}, FrameReduced},
        {{200, 60}, {80, 60}, {80, 24}, FrameReduced},
        // Never 0 pixels.
        {{1, 1000}, {80, 60}, {1, 60}, FrameEnlarged},
    };
    for (const auto& c : cases) {
        const AlbumFit f = fitAlbumThumbnail(c.picture, c.cell);
        EXPECT_EQ(f.size, c.size) << c.picture.width() << "x" << c.picture.height();
        EXPECT_EQ(f.frame, c.frame) << c.picture.width() << "x" << c.picture.height();
    }
}

TEST_F(BrowserTest, AlbumThumbnailsWhenAsked)
{
    const QString folder = mk(QStringLiteral("album"));
    pictureFile(QStringLiteral("album/a.jpg"), Qt::red, 64, 48);
    pictureFile(QStringLiteral("album/b.jpg"), Qt::green, 64, 48);
    pictureFile(QStringLiteral("album/c.jpg"), Qt::blue, 64, 48);
    host.markers = {{QStringLiteral("a.jpg"), 1}, {QStringLiteral("b.jpg"), 1 | 4}};
    host.albumPicture = [](const QString& name) {
        return name == QLatin1String("a.jpg") ? picture(QColor(255, 255, 255), 200, 100) : QImage();
    };
    start();

    // Not asked for: the cache's thumbnails.
    showFolder(folder);
    settleGrid();
    EXPECT_EQ(only({"GetThumbnailFromAlbum"}), QStringList());
    EXPECT_EQ(browser->TNContainer1()->cell(0)->marker(), 1);
    EXPECT_EQ(browser->TNContainer1()->cell(1)->marker(), 5);

    browser->ThumbnailsFromAlbum(true);
    log.clear();
    browser->Repaint();
    settleGrid();
    // Asked for the pictures in the album only; b has none there and comes from the cache.
    EXPECT_EQ(only({"GetThumbnailFromAlbum"}),
              QStringList({"GetThumbnailFromAlbum a.jpg", "GetThumbnailFromAlbum b.jpg"}));
    const QImage a = browser->TNContainer1()->cell(0)->Image();
    ASSERT_EQ(a.size(), QSize(80, 40));
    // Framed dark blue (reduced), 10 pixels inside the edges.
    EXPECT_EQ(a.pixelColor(10, 10), QColor(0, 0, 180));
    EXPECT_EQ(a.pixelColor(40, 10), QColor(0, 0, 180));
    EXPECT_NE(a.pixelColor(40, 5), QColor(0, 0, 180));
    const QImage b = browser->TNContainer1()->cell(1)->Image();
    EXPECT_EQ(b.size(), QSize(64, 48));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, TheVolumeCheckEmptiesTheGridWhenTheVolumeChanged)
{
    const QString folder = mk(QStringLiteral("vol"));
    pictureFile(QStringLiteral("vol/a.jpg"), Qt::red, 64, 48);
    pictureFile(QStringLiteral("vol/b.jpg"), Qt::red, 64, 48);
    host.markers = {{QStringLiteral("b.jpg"), 2}};
    start();
    showFolder(folder);
    settleGrid();
    ASSERT_FALSE(browser->LEAD1()->isVisible());
    qint32 markers = -1;
    browser->TNContainer1()->events()->RequestMarkers(1, markers);
    EXPECT_EQ(markers, 2);

    // Another medium with another serial number is in the drive now.
    table->entries()[0].serialNumber = 999;
    log.clear();
    browser->Repaint();
    settleGrid();
    EXPECT_EQ(only({"GetMarkers", "GetCaption"}), QStringList());
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 0);
    EXPECT_TRUE(browser->LEAD1()->isVisible());
    QString name = QStringLiteral("unchanged");
    browser->TNContainer1()->events()->getFileName(0, name);
    EXPECT_EQ(name, QStringLiteral("unchanged"));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, TheGridsSmallerQuestions)
{
    const QString folder = mk(QStringLiteral("q"));
    pictureFile(QStringLiteral("q/a.jpg"), Qt::red, 64, 48);
    pictureFile(QStringLiteral("q/b.jpg"), Qt::red, 64, 48);
    host.markers = {{QStringLiteral("b.jpg"), 4}};
    host.rotations = {{QStringLiteral("b.jpg"), 90}};
    start();
    showFolder(folder);
    settleGrid();
    tessaly::KvTNContainerEvents* grid = browser->TNContainer1()->events();

    QString name;
    grid->getFileName(1, name);
    EXPECT_EQ(name, QStringLiteral("b.jpg"));
    qint32 markers = 0, rotation = 0;
    grid->RequestMarkers(1, markers);
    grid->getImageRotation(1, rotation);
    EXPECT_EQ(markers, 4);
    EXPECT_EQ(rotation, 90);
    QString current;
    grid->GetCurrentFolder(current);
    EXPECT_EQ(current, folder + u'/');

    // Details are answered, except in the middle of a thumbnail request.
    QString details;
    grid->getImageDetails(0, details);
    EXPECT_EQ(details, QStringLiteral("details of a.jpg"));
    QString during = QStringLiteral("none");
    host.onMarkers = [&](const QString&) {
        EXPECT_TRUE(browser->RequestActive());
        grid->getImageDetails(1, during);
    };
    browser->Repaint();
    settleGrid();
    host.onMarkers = nullptr;
    EXPECT_EQ(during, QStringLiteral("none"));
    EXPECT_FALSE(browser->RequestActive());

    // Ids beyond the list: unanswered, and an error for the markers (no trap there).
    qint32 rot = 7;
    grid->getImageRotation(2, rot);
    EXPECT_EQ(rot, 7);
    qint32 m = 0;
    EXPECT_THROW(grid->RequestMarkers(5, m), automation::Error);
    automation::Err().clear();
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, AdviseVisibleRangeReadsAheadThroughTheCache)
{
    const QString folder = mk(QStringLiteral("ra"));
    for (int i = 0; i < 10; ++i)
        pictureFile(QStringLiteral("ra/r%1.jpg").arg(i), Qt::yellow, 64, 48);
    start();
    showFolder(folder);
    // The grid's own fill must not come in between (its tick would advise a range).
    browser->TNContainer1()->Hibernate();
    // A page of ids 2 to 4 (as a host would report it), the grid not filled.
    auto cache = browser->cache();
    const qsizetype before = cache->indexCount();
    browser->TNContainer1()->events()->AdviseVisibleRange(2, 4);
    EXPECT_EQ(browser->ReadAheadList(),
              QStringList({"r4.jpg", "r5.jpg", "r6.jpg", "r7.jpg", "r1.jpg", "r0.jpg"}));
    ASSERT_TRUE(browser->tmrPreRead()->isActive());
    // A second page within 20 ms replaces the list; one tick hands over the newer one.
    browser->TNContainer1()->events()->AdviseVisibleRange(7, 8);
    EXPECT_EQ(browser->ReadAheadList(), QStringList({"r8.jpg", "r9.jpg", "r6.jpg", "r5.jpg", "r4.jpg"}));
    // The cache reads ahead in the folder of the last thumbnail it served.
    imaging::ImageControl probe;
    cache->GetThumbnail(probe, folder + QStringLiteral("/r0.jpg"), 0);
    ASSERT_TRUE(fire(browser->tmrPreRead()));
    EXPECT_FALSE(browser->tmrPreRead()->isActive());
    EXPECT_EQ(cache->indexCount(), before + 1 + 5);
    for (const char* n : {"r8.jpg", "r9.jpg", "r6.jpg", "r5.jpg", "r4.jpg"})
        EXPECT_FALSE(cache->indexEntry(folder + u'/' + QLatin1String(n)).isEmpty()) << n;
    // A one-picture page reads nothing ahead.
    browser->TNContainer1()->events()->AdviseVisibleRange(3, 3);
    EXPECT_FALSE(browser->tmrPreRead()->isActive());
}
