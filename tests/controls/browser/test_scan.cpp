// The folder change: which files are pictures, the listing's order, the question
// above 5,000 names, an empty folder, a newer request in the middle of a scan, and
// folders that cannot be read.

#include "BrowserFixture.h"

#include "controls/browser/BrowserRules.h"
#include "platform/forms/CaptionFit.h"
#include "platform/forms/Twips.h"
#include "platform/scripting/FileSystem.h"

#include <QProgressBar>
#include <QToolButton>
#include <algorithm>
#include <sys/stat.h>

using namespace browsertest;
using tessaly::browser::PictureExtensions;

TEST(PictureExtensionsTest, WholeExtensionWithoutRegardToCase)
{
    scripting::Dictionary addins;
    addins.Add(QStringLiteral("heic"), QStringLiteral("Lumori.HeicAddin,"));
    addins.Add(QStringLiteral("JPEG2000"), QStringLiteral("Lumori.Jp2Addin,"));
    addins.Add(QStringLiteral(".RAW"), QStringLiteral("Lumori.RawAddin,MemRetain"));
    addins.Add(QStringLiteral("jpg"), QStringLiteral("Lumori.JpegAddin,")); // a built-in one again
    const PictureExtensions pictures(&addins);

    const struct {
        const char* name;
        bool picture;
    } cases[] = {
        {"a.jpg", true},        {"A.JPG", true},         {"a.Jpg", true},         {"a.jpeg", true},
        {"a.JPE", true},        {"a.tiff", true},        {"a.TIF", true},         {"a.png", true},
        {"a.wmf", true},        {"a.eps", true},         {"b.HEIC", true},        {"c.jpeg2000", true},
        {"c.raw", true},        {".jpg", true},          {"my.photo.jpg", true},  {"a.b.c.PnG", true},
        // not pictures
        {"jpg", false},         {"JPG", false},          {"a.jp", false},         {"a.xjpg", false},
        {"photo.jpg.txt", false}, {"a.", false},         {"ajpg", false},         {"a.jpgx", false},
        {"c.jpeg2", false},     {"archive.tar.gz", false}, {"a.jp g", false},     {"notes", false},
        {"a.tif ", false},      {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pictures.isPicture(QString::fromUtf8(c.name)), c.picture) << c.name;

    // Without add-ins only the built-in list counts.
    const PictureExtensions builtIn;
    EXPECT_TRUE(builtIn.isPicture(u"x.PCD"));
    EXPECT_FALSE(builtIn.isPicture(u"x.heic"));
    EXPECT_EQ(tessaly::browser::builtInExtensions().size(), 39);
}

TEST_F(BrowserTest, ScanListsPicturesByTheirWholeExtension)
{
    const QString folder = mk(QStringLiteral("mixed"));
    for (const char* n : {"b.JPG", "a.jpeg", "c.jpe", "d.TIFF", "e.png", "f.heic", "jpg", "x.jp", "y.jpg.bak",
                          "readme.txt", "g.Wmf"})
        file(QStringLiteral("mixed/") + QLatin1String(n));
    mk(QStringLiteral("mixed/sub1"));
    mk(QStringLiteral("mixed/sub2.jpg")); // a folder is never a picture
    addins->Add(QStringLiteral("HEIC"), QStringLiteral("Lumori.HeicAddin,"));
    start();
    showFolder(folder);

    EXPECT_EQ(browser->FileList(),
              QStringList({"a.jpeg", "b.JPG", "c.jpe", "d.TIFF", "e.png", "f.heic", "g.Wmf"}));
    EXPECT_EQ(browser->PictureCount(), 7);
    EXPECT_EQ(browser->OtherFileCount(), 4);
    EXPECT_EQ(browser->SubFolderCount(), 2);
    EXPECT_EQ(browser->GetCurrentFolder(), folder + u'/');
    EXPECT_EQ(browser->VolumeIdentity(), QStringLiteral("1234:test disk"));
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 7);
    EXPECT_EQ(browser->lblOtherFiles()->text(), QStringLiteral(" Not Displayed: 2 Sub-Folders, 4 Files"));
    EXPECT_TRUE(browser->lblOtherFiles()->isVisible());
    EXPECT_FALSE(browser->prgBar()->isVisible());
    EXPECT_FALSE(browser->lblFileCount()->isVisible());
    EXPECT_EQ(only({"FolderChange"}), QStringList({QStringLiteral("FolderChange ") + folder}));

    // A folder given with its trailing "/" is the same folder.
    showFolder(folder + u'/');
    EXPECT_EQ(browser->GetCurrentFolder(), folder + u'/');
    EXPECT_EQ(browser->PictureCount(), 7);
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, FoldersWithoutPicturesShowTheHint)
{
    const QString empty = mk(QStringLiteral("empty"));
    const QString others = mk(QStringLiteral("others"));
    mk(QStringLiteral("others/a"));
    mk(QStringLiteral("others/b"));
    file(QStringLiteral("others/list.txt"), "x");
    const QString pictures = mk(QStringLiteral("pictures"));
    pictureFile(QStringLiteral("pictures/one.jpg"), Qt::red);
    start();
    // The first Resizing = False shows the hint before any folder.
    EXPECT_TRUE(browser->LEAD1()->isVisible());
    EXPECT_FALSE(browser->hintPending());

    showFolder(pictures);
    settleGrid();
    EXPECT_FALSE(browser->LEAD1()->isVisible());
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 1);

    log.clear();
    showFolder(others);
    settleGrid();
    QStringList list;
    browser->GetImageListInFolder(list);
    EXPECT_EQ(list, QStringList({QString()}));
    EXPECT_EQ(browser->PictureCount(), 0);
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 0);
    EXPECT_TRUE(browser->LEAD1()->isVisible());
    EXPECT_TRUE(browser->LEAD1()->hasPicture());
    // Centred on the grid.
    const QRect g = browser->TNContainer1()->geometry();
    EXPECT_LE(std::abs(browser->LEAD1()->geometry().center().x() - g.center().x()), 1);
    EXPECT_LE(std::abs(browser->LEAD1()->geometry().center().y() - g.center().y()), 1);
    EXPECT_EQ(browser->lblOtherFiles()->text(), QStringLiteral(" Not Displayed: 2 Sub-Folders, 1 Files"));
    EXPECT_EQ(only({"FolderChange", "RequestID", "GetMarkers"}), QStringList({QStringLiteral("FolderChange ") + others}));

    // Nothing at all in the folder: the hint stays, no "Not Displayed" line.
    showFolder(empty);
    settleGrid();
    EXPECT_TRUE(browser->LEAD1()->isVisible());
    EXPECT_FALSE(browser->lblOtherFiles()->isVisible());
    EXPECT_EQ(browser->FileList(), QStringList({QString()}));
    EXPECT_EQ(browser->GetCurrentFolder(), empty + u'/');
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, SortsByNameIgnoringCase)
{
    const QString folder = mk(QStringLiteral("names"));
    for (const char* n : {"banana.jpg", "Apple.jpg", "cherry.JPG", "apricot.png", "Date.gif"})
        file(QStringLiteral("names/") + QLatin1String(n));
    start();
    showFolder(folder);
    EXPECT_EQ(browser->FileList(), QStringList({"Apple.jpg", "apricot.png", "banana.jpg", "cherry.JPG", "Date.gif"}));
    // Name order reads no dates.
    for (const QDateTime& d : browser->FileDates())
        EXPECT_FALSE(d.isValid());
}

TEST_F(BrowserTest, SortsByCreationDate)
{
    const QString folder = mk(QStringLiteral("dates"));
    file(QStringLiteral("dates/zeta.jpg"));
    file(QStringLiteral("dates/omega.jpg"));
    QThread::msleep(1100); // creation times are kept to the second
    file(QStringLiteral("dates/alpha.jpg"));

    // A new control sorts by date until it is told otherwise.
    start(QString());
    EXPECT_EQ(browser->sortOrder(), QString());
    EXPECT_FALSE(browser->chkSortOrder()->isChecked());
    showFolder(folder);
    ASSERT_EQ(browser->FileList().size(), 3);
    EXPECT_EQ(browser->FileList().last(), QStringLiteral("alpha.jpg"));
    for (qsizetype k = 0; k < 3; ++k)
        EXPECT_EQ(browser->FileDates()[k],
                  scripting::File(folder + u'/' + browser->FileList()[k]).DateCreated()) << k;

    // "filename" in lower case is not the name order either.
    browser->SortOrder(QStringLiteral("filename"));
    EXPECT_TRUE(browser->chkSortOrder()->isChecked());
    showFolder(folder);
    EXPECT_EQ(browser->FileList().last(), QStringLiteral("alpha.jpg"));

    browser->SortOrder(QStringLiteral("Filename"));
    EXPECT_FALSE(browser->chkSortOrder()->isChecked());
    EXPECT_EQ(only({"SortOrderChanged"}), QStringList()); // setting the order raises nothing
    showFolder(folder);
    EXPECT_EQ(browser->FileList(), QStringList({"alpha.jpg", "omega.jpg", "zeta.jpg"}));

    // The user switches to dates: the dates are read now, the list sorted again.
    browser->chkSortOrder()->click();
    EXPECT_EQ(browser->sortOrder(), QStringLiteral("Date"));
    EXPECT_EQ(browser->FileList().last(), QStringLiteral("alpha.jpg"));
    EXPECT_TRUE(browser->FileDates().last().isValid());
    EXPECT_EQ(browser->chkSortOrder()->toolTip(), QStringLiteral("Click to change sort order to filename"));
    // And back; a host that answers another order decides the sort.
    host.changeOrderTo = QStringLiteral("Date");
    browser->chkSortOrder()->click();
    EXPECT_EQ(only({"SortOrderChanged"}),
              QStringList({QStringLiteral("SortOrderChanged Date"), QStringLiteral("SortOrderChanged Filename")}));
    EXPECT_EQ(browser->sortOrder(), QStringLiteral("Date"));
    EXPECT_FALSE(browser->chkSortOrder()->isChecked());
    EXPECT_EQ(browser->chkSortOrder()->toolTip(), QStringLiteral("Click to change sort order to creation date"));
    EXPECT_EQ(browser->FileList().last(), QStringLiteral("alpha.jpg"));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, AboveFiveThousandNamesTheUserIsAsked)
{
    const QString folder = mk(QStringLiteral("many"));
    QStringList names;
    for (int i = 0; i < 5001; ++i) {
        const QString n = QStringLiteral("%1%2.jpg").arg(i % 2 ? "p" : "P").arg(5001 - i, 5, 10, QLatin1Char('0'));
        file(QStringLiteral("many/") + n);
        names.append(n);
    }
    std::sort(names.begin(), names.end()); // by code units: "P..." before "p..."
    start();

    const QString question =
        QStringLiteral("Sorting these 5001 files into alphabetical order could take 1 minutes.\r\n"
                       "Only case sensitive sorts are available above 5,000 images. Do you\r\n"
                       "wish to proceed or would you rather view them unsorted?\r\n\r\n"
                       "Answer Yes to sort the files");
    services.msgboxAnswers.push_back(6); // Yes
    showFolder(folder);
    auto asked = services.callsTo(QStringLiteral("Msgbox"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].args.value(0), question);
    EXPECT_EQ(asked[0].args.value(1), QStringLiteral("4"));
    EXPECT_EQ(asked[0].args.value(2), QStringLiteral("Folder Content Sort"));
    EXPECT_EQ(browser->FileList(), names);
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 5001);

    // No: the names stay in the order the folder gave them.
    services.msgboxAnswers.push_back(7);
    showFolder(folder);
    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox")).size(), 2);
    QStringList got = browser->FileList();
    EXPECT_NE(got, names);
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, names);
    EXPECT_FALSE(browser->lblFileCount()->isVisible());
    EXPECT_FALSE(browser->prgBar()->isVisible());

    // Dates are never asked about.
    browser->SortOrder(QStringLiteral("Date"));
    showFolder(folder);
    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox")).size(), 2);
}

TEST_F(BrowserTest, ANewerRequestCancelsTheScan)
{
    const QString big = mk(QStringLiteral("big"));
    for (int i = 0; i < 300; ++i)
        file(QStringLiteral("big/f%1.jpg").arg(i));
    const QString small = mk(QStringLiteral("small"));
    for (const char* n : {"x.jpg", "y.png", "z.gif"})
        file(QStringLiteral("small/") + QLatin1String(n));
    start();

    // While the big folder is scanned, the user picks the small one: the request
    // arrives at the scan's first message-loop turn.
    browser->RefreshFolder(big);
    bool scanning = false;
    QTimer::singleShot(0, browser.get(), [&] {
        scanning = browser->scanning();
        browser->fldView()->eventListener()->Selected(small + u'/');
    });
    ASSERT_TRUE(fire(selectionTimer()));
    EXPECT_TRUE(scanning);
    // The scan stopped at its next entry: an empty grid, the newer folder pending.
    EXPECT_LT(browser->FileList().size(), 300);
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 0);
    EXPECT_TRUE(browser->ScanCancel());
    EXPECT_TRUE(selectionTimer()->isActive());
    EXPECT_EQ(browser->pendingFolder(), small + u'/');
    EXPECT_FALSE(browser->scanning());

    ASSERT_TRUE(fire(selectionTimer()));
    EXPECT_FALSE(selectionTimer()->isActive());
    EXPECT_EQ(browser->GetCurrentFolder(), small + u'/');
    EXPECT_EQ(browser->FileList(), QStringList({"x.jpg", "y.png", "z.gif"}));
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 3);
    EXPECT_FALSE(browser->ScanCancel());
    EXPECT_EQ(only({"FolderChange"}),
              QStringList({QStringLiteral("FolderChange ") + big, QStringLiteral("FolderChange ") + small}));
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, TheTickWaitsForARunningPageFill)
{
    const QString a = mk(QStringLiteral("a"));
    for (int i = 0; i < 12; ++i)
        pictureFile(QStringLiteral("a/p%1.jpg").arg(i, 2, 10, QLatin1Char('0')), Qt::blue, 64, 48);
    const QString b = mk(QStringLiteral("b"));
    pictureFile(QStringLiteral("b/q.jpg"), Qt::green, 64, 48);
    start();
    showFolder(a);

    // The second folder is asked for while the grid fills the first one's page.
    bool tickWhileFilling = false;
    host.onMarkers = [&](const QString& name) {
        if (name != QLatin1String("p01.jpg"))
            return;
        browser->RefreshFolder(b);
        fire(selectionTimer()); // the fill runs: the tick only waits
        tickWhileFilling = selectionTimer()->isActive() && browser->GetCurrentFolder() == a + u'/';
    };
    settleGrid();
    EXPECT_TRUE(tickWhileFilling);
    host.onMarkers = nullptr;
    // The fill stopped at the cancel; now the tick performs the request.
    ASSERT_TRUE(fire(selectionTimer()));
    EXPECT_EQ(browser->GetCurrentFolder(), b + u'/');
    EXPECT_EQ(browser->FileList(), QStringList({"q.jpg"}));
}

TEST_F(BrowserTest, AFolderThatIsGoneChangesNothing)
{
    const QString folder = mk(QStringLiteral("here"));
    file(QStringLiteral("here/a.jpg"));
    start();
    showFolder(folder);
    log.clear();
    showFolder(disk + QStringLiteral("/gone"));
    showFolder(QStringLiteral("relative/path"));
    EXPECT_EQ(browser->GetCurrentFolder(), folder + u'/');
    EXPECT_EQ(browser->FileList(), QStringList({"a.jpg"}));
    EXPECT_EQ(only({"FolderChange"}), QStringList());
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(BrowserTest, RemovableDrivesRaiseNoFolderChange)
{
    const QString card = mk(QStringLiteral("media/card"));
    file(QStringLiteral("media/card/DSC0001.JPG"));
    table->entries().append(volume(QStringLiteral("D"), card, scripting::Removable, QStringLiteral("CARD"), 77));
    start();
    showFolder(card + QStringLiteral("/"));
    EXPECT_EQ(browser->FileList(), QStringList({"DSC0001.JPG"}));
    EXPECT_EQ(browser->VolumeIdentity(), QStringLiteral("77:card"));
    EXPECT_EQ(only({"FolderChange"}), QStringList());
}

TEST_F(BrowserTest, AProtectedFolderIsReportedAndShowsAsEmpty)
{
    if (!testsupport::dropFileOverride())
        GTEST_SKIP() << "cannot drop the file-permission override";
    const QString locked = mk(QStringLiteral("locked"));
    file(QStringLiteral("locked/a.jpg"));
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    start();
    showFolder(locked);
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const auto asked = services.callsTo(QStringLiteral("Msgbox"));
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0].args.value(0), QStringLiteral("Permission denied on ") + locked + QStringLiteral("/*, "));
    EXPECT_EQ(asked[0].args.value(2), QStringLiteral("Protected Subfolder"));
    EXPECT_EQ(browser->FileList(), QStringList({QString()}));
    EXPECT_TRUE(browser->LEAD1()->isVisible());
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 0);
}

// A readable folder whose parent may be passed through but not listed (mode 0311): the
// walk to it reaches it, and the browser shows its pictures, not the parent as an empty
// "Protected Subfolder". As root the test first gives up the permission override, so
// that the mode bits count as they do for any user.
TEST_F(BrowserTest, AReadableFolderBelowAnUnlistableParentIsShown)
{
    if (!testsupport::dropFileOverride())
        GTEST_SKIP() << "cannot drop the file-permission override";
    const QString parent = mk(QStringLiteral("vault"));
    const QString inner = mk(QStringLiteral("vault/open"));
    file(QStringLiteral("vault/open/a.jpg"));
    file(QStringLiteral("vault/open/b.jpg"));
    ASSERT_EQ(::chmod(QFile::encodeName(parent).constData(), 0311), 0);
    start();
    browser->SetInitialFolder(inner);
    for (int i = 0; i < 20 && fire(selectionTimer()); ++i) {
    }
    ::chmod(QFile::encodeName(parent).constData(), 0755);

    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox")).size(), 0);
    EXPECT_EQ(browser->GetCurrentFolder(), inner + u'/');
    EXPECT_EQ(browser->FileList(), QStringList({"a.jpg", "b.jpg"}));
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 2);
    EXPECT_EQ(errorMessages(), 0);
}

// The file count in a face larger than the design's (a larger text size): whenever it
// paints ("N Files", "Sorting N Files"), the label has the room its text needs, taken
// from the progress bar, and still ends where the grid ends; the browser keeps the size
// its host gave it (the caption fit finds nothing to grow).
TEST_F(BrowserTest, TheFileCountHoldsItsTextUnderTheGrid)
{
    for (const char* n : {"a.jpg", "b.jpg", "c.jpg"})
        file(QStringLiteral("big/") + QLatin1String(n));
    start();
    QLabel* count = browser->lblFileCount();
    QFont large = count->font();
    large.setPixelSize(28);
    count->setFont(large);
    // (As high as the browser makes its labels for their face, and laid out again.)
    count->resize(count->width(), QFontMetrics(large).size(0, QStringLiteral("0")).height());
    browser->Resizing(false);
    const QSize size = browser->size();
    struct Watch : QObject {
        KvTNBrowser* browser = nullptr;
        QStringList seen;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                auto* l = static_cast<QLabel*>(o);
                const QRect grid = browser->TNContainer1()->geometry();
                seen << QStringLiteral("\"%1\": lacks %2 px, ends %3 px past the grid, %4 px after the bar")
                            .arg(l->text())
                            .arg(forms::captionShortfall(l).width())
                            .arg(l->geometry().right() - grid.right())
                            .arg(l->x() - browser->prgBar()->geometry().right() - 1);
            }
            return false;
        }
    } watch;
    watch.browser = browser.get();
    count->installEventFilter(&watch);
    showFolder(disk + QStringLiteral("/big"));
    count->removeEventFilter(&watch);
    ASSERT_FALSE(watch.seen.isEmpty());
    for (const QString& line : watch.seen)
        EXPECT_TRUE(line.contains(QStringLiteral("lacks 0 px, ends 0 px past the grid, %1 px after the bar")
                                      .arg(forms::twipsToPixels(20))))
            << line.toStdString();
    EXPECT_EQ(browser->size(), size);
}
