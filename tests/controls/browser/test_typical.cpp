// The typical request end to end: the host asks for a folder, the tree walks to it,
// the browser scans and sorts its pictures, the grid fills its page with thumbnails
// from the cache, and the next pages are read ahead into the cache. Real pictures,
// real timers, offscreen.

#include "BrowserFixture.h"

#include <QFileInfo>
#include <QScopeGuard>
#include <QScrollBar>
#include <set>

using namespace browsertest;

namespace {

const QColor Colours[] = {QColor(220, 40, 40), QColor(40, 180, 60), QColor(40, 70, 210), QColor(230, 200, 30),
                          QColor(150, 60, 170), QColor(30, 190, 190)};

// The colour of the middle of a thumbnail's top half (away from the band and circle).
QColor topColour(const QImage& img) { return img.pixelColor(img.width() / 8, img.height() / 8); }

bool near(const QColor& a, const QColor& b, int tolerance = 30)
{
    return std::abs(a.red() - b.red()) < tolerance && std::abs(a.green() - b.green()) < tolerance &&
           std::abs(a.blue() - b.blue()) < tolerance;
}

} // namespace

TEST_F(BrowserTest, TypicalRequestEndToEnd)
{
    // 40 pictures, JPEG and PNG, named so that the name order is known; a text file
    // and a sub-folder besides.
    const QString folder = mk(QStringLiteral("photos/2024/summer"));
    QStringList names;
    for (int i = 0; i < 40; ++i) {
        const QString name = QStringLiteral("img%1.%2").arg(i, 2, 10, QLatin1Char('0')).arg(i % 3 == 0 ? "png" : "jpg");
        pictureFile(QStringLiteral("photos/2024/summer/") + name, Colours[i % 6]);
        names.append(name);
    }
    file(QStringLiteral("photos/2024/summer/notes.txt"), "not a picture");
    mk(QStringLiteral("photos/2024/summer/raw"));
    start();

    qint32 pageStart = -1, pageEnd = -1;
    QObject::connect(browser.get(), &KvTNBrowser::pageAdvised, [&](qint32 a, qint32 b) {
        if (pageStart < 0) {
            pageStart = a;
            pageEnd = b;
        }
    });

    browser->SetInitialFolder(folder);
    // The tree has walked and reported the folder; the folder change waits for its timer.
    ASSERT_EQ(log, QStringList({QStringLiteral("Selected ") + folder + u'/'}));
    EXPECT_TRUE(browser->tmrSelectionChange()->isActive());

    ASSERT_TRUE(waitFor([&] { return pageStart >= 0; })) << log.join(u'\n');
    const qint32 visible = browser->TNContainer1()->visibleCells();
    ASSERT_GT(visible, 4);
    ASSERT_LT(visible, 40);
    EXPECT_EQ(pageStart, 0);
    EXPECT_EQ(pageEnd, visible); // the grid gives one past the page's last picture

    // The folder was listed and sorted by name; the other entries were counted.
    EXPECT_EQ(browser->FileList(), names);
    EXPECT_EQ(browser->GetCurrentFolder(), folder + u'/');
    EXPECT_EQ(browser->OtherFileCount(), 1);
    EXPECT_EQ(browser->SubFolderCount(), 1);
    EXPECT_EQ(browser->lblOtherFiles()->text(), QStringLiteral(" Not Displayed: 1 Sub-Folders, 1 Files"));
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 40);
    EXPECT_FALSE(browser->LEAD1()->isVisible());

    // The conversation, in order: the tree's Selected, FolderChange with the folder's
    // tree key, then for each visible picture the request, the host's markers and
    // caption, and the thumbnail in its cell; then the page's end.
    QStringList expected{QStringLiteral("Selected ") + folder + u'/', QStringLiteral("FolderChange ") + folder};
    for (qint32 id = 0; id < visible; ++id) {
        expected << QStringLiteral("RequestID %1").arg(id) << QStringLiteral("GetMarkers ") + names[id]
                 << QStringLiteral("GetCaption ") + names[id]
                 << QStringLiteral("SetTN %1 cap ").arg(id) + names[id];
    }
    expected << QStringLiteral("AdviseVisibleRange 0 %1").arg(visible);
    EXPECT_EQ(only({"Selected", "FolderChange", "RequestID", "GetMarkers", "GetCaption", "SetTN", "AdviseVisibleRange"}),
              expected);

    // The cells show the real pictures, shrunk into the 80 x 60 box.
    for (qint32 id = 0; id < visible; ++id) {
        const QImage img = browser->TNContainer1()->cell(id)->Image();
        ASSERT_FALSE(img.isNull()) << id;
        EXPECT_LE(img.width(), 80);
        EXPECT_LE(img.height(), 60);
        EXPECT_TRUE(near(topColour(img), Colours[id % 6])) << id;
    }
    // LeadThumb carried each thumbnail and was emptied after it.
    EXPECT_FALSE(browser->LeadThumb().hasPicture());

    // The read-ahead: the next page from the page's end on, then the previous page
    // (none before the first), handed to the cache 20 ms later and rendered into it.
    QStringList ahead;
    for (qint32 id = std::min(39, visible); id <= std::min(39, 2 * visible + 1); ++id)
        ahead.append(names[id]);
    ahead.append(names[0]);
    EXPECT_EQ(browser->ReadAheadList(), ahead);
    std::set<QString> wanted(ahead.begin(), ahead.end());
    for (qint32 id = 0; id < visible; ++id)
        wanted.insert(names[id]);
    const auto cache = browser->cache();
    ASSERT_TRUE(waitFor([&] { return cache->indexCount() == qsizetype(wanted.size()) && !cache->readAheadRunning(); }))
        << cache->indexCount() << " of " << wanted.size();
    for (const QString& n : wanted)
        EXPECT_FALSE(cache->indexEntry(folder + u'/' + n).isEmpty()) << n;
    // Nothing beyond the read-ahead list was rendered.
    EXPECT_TRUE(cache->indexEntry(folder + u'/' + names[39]).isEmpty());
    EXPECT_EQ(errorMessages(), 0);
    for (const auto& e : services.preserved)
        ADD_FAILURE() << e.number << " " << e.description << " " << e.source;
}

TEST_F(BrowserTest, ScrollingAPageFindsItInTheCache)
{
    const QString folder = mk(QStringLiteral("pics"));
    for (int i = 0; i < 30; ++i)
        pictureFile(QStringLiteral("pics/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), Colours[i % 6]);
    start();
    std::shared_ptr<grenlow::TNCache> cache;
    qint32 pages = 0;
    qsizetype cachedAtPage = -1;
    qint64 writtenAtPage = -1;
    QObject::connect(browser.get(), &KvTNBrowser::pageAdvised, [&](qint32, qint32) {
        ++pages;
        cachedAtPage = cache->indexCount();
        writtenAtPage = cache->writePosition();
    });
    cache = browser->cache();
    browser->SetInitialFolder(folder);
    ASSERT_TRUE(waitFor([&] { return pages == 1; }));
    ASSERT_TRUE(waitFor([&] { return !cache->readAheadRunning() && !browser->tmrPreRead()->isActive(); }));
    const qint64 written = cache->writePosition();
    const qsizetype cached = cache->indexCount();
    EXPECT_GT(cached, cachedAtPage); // the read-ahead added the neighbouring page

    // Down by one page: every picture now visible was read ahead, so the page is
    // served from the cache file and nothing new is rendered for it.
    log.clear();
    browser->TNContainer1()->scrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    ASSERT_TRUE(waitFor([&] { return pages == 2; }));
    const QStringList requests = only({"RequestID"});
    ASSERT_FALSE(requests.isEmpty());
    for (const QString& r : requests) {
        const qint32 id = r.section(u' ', 1).toInt();
        EXPECT_FALSE(cache->indexEntry(folder + QStringLiteral("/p%1.jpg").arg(id, 2, 10, QLatin1Char('0'))).isEmpty())
            << id;
    }
    EXPECT_EQ(cachedAtPage, cached);
    EXPECT_EQ(writtenAtPage, written);
    EXPECT_EQ(errorMessages(), 0);
    for (const auto& e : services.preserved)
        ADD_FAILURE() << e.number << " " << e.description << " " << e.source;
}

// Where the settings cannot be written (the settings file marked read-only), a start
// over a folder of pictures makes one error entry for that one failure, whatever the
// number of pictures: the thumbnail cache works without its record, and every picture
// of the page is shown in its cell and kept in the cache.
TEST_F(BrowserTest, SettingsThatCannotBeWrittenMakeOneEntryAndEveryPictureIsShown)
{
    const QString folder = mk(QStringLiteral("pics"));
    for (int i = 0; i < 12; ++i)
        pictureFile(QStringLiteral("pics/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), Colours[i % 6]);
    const QString ini = settings::configFolder() + QStringLiteral("/lumori test.ini");
    testsupport::writeFile(ini, "[Other]\nkept=1\n");
    ASSERT_EQ(::chmod(QFile::encodeName(ini).constData(), 0444), 0);
    // The file goes with the case: the cases after it in the same process keep settings.
    const auto writable = qScopeGuard([&] {
        ::chmod(QFile::encodeName(ini).constData(), 0644);
        QFile::remove(ini);
    });
    start();
    qint32 pageEnd = -1;
    QObject::connect(browser.get(), &KvTNBrowser::pageAdvised, [&](qint32, qint32 b) { pageEnd = b; });
    browser->SetInitialFolder(folder);
    ASSERT_TRUE(waitFor([&] { return pageEnd > 0; })) << log.join(u'\n');
    const auto cache = browser->cache();
    ASSERT_TRUE(waitFor([&] { return !cache->readAheadRunning() && !browser->tmrPreRead()->isActive(); }));
    ASSERT_GT(pageEnd, 4);
    for (qint32 id = 0; id < pageEnd; ++id) {
        const QImage img = browser->TNContainer1()->cell(id)->Image();
        ASSERT_FALSE(img.isNull()) << id;
        EXPECT_TRUE(near(topColour(img), Colours[id % 6])) << id;
        EXPECT_FALSE(cache->indexEntry(folder + QStringLiteral("/p%1.jpg").arg(id, 2, 10, QLatin1Char('0'))).isEmpty())
            << id;
    }
    browser.reset();
    const auto reports = services.reports();
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].number, 70);
    EXPECT_TRUE(reports[0].description.contains(ini)) << reports[0].description.toStdString();
    EXPECT_EQ(testsupport::readFile(ini), "[Other]\nkept=1\n");
}
