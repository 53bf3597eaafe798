// The children's file-system reports: passed to the host unchanged, and the grid's
// reports applied to the browser's file list, its dates and the grid's count; the
// grid's questions about the album, drag effects, the tree and flagging.
#include "BrowserFixture.h"
#include "controls/browser/BrowserRules.h"
#include "controls/foldertree/TreeView.h"

namespace browsertest {
namespace {

// Each test shows a folder named shown on drive C, then speaks to the browser as its grid would,
// through the listener the grid reports to once start() has run.
class Actions : public BrowserTest {
protected:
    QString folder;
    tessaly::KvTNContainerEvents* grid = nullptr;

    // A folder of the named pictures, shown by a started browser.
    void showPictures(const QStringList& names)
    {
        folder = mk(QStringLiteral("shown"));
        for (const QString& n : names)
            pictureFile(QStringLiteral("shown/") + n, Qt::darkCyan, 64, 48);
        start();
        showFolder(folder);
        settleGrid();
        grid = browser->TNContainer1()->events();
        // Clearing the log leaves only what the test's own calls record.
        log.clear();
    }
    void report(const QString& item, const QString& dest, const QString& action)
    {
        grid->FileSystemAction(item, dest, action);
        // The grid's deferred work runs before the test looks, so its count and cells match the
        // report.
        settleGrid();
    }
    QString in(const QString& name) const { return folder + u'/' + name; }
};

struct ListCase {
    const char* what;
    QStringList pictures;
    // Reports from the grid, in order: item (relative to the shown folder unless it
    // begins with "/"), Dest ("=" the shown folder, "=/" with a separator), action.
    QList<std::array<const char*, 3>> reports;
    // An emptied folder shows as the single empty name {""}, not as an empty list.
    QStringList expected; // FileList afterwards
    qint32 count;         // the grid's count afterwards
    bool hint;            // the hint picture shows
};

TEST_F(Actions, GridReportsKeepTheListInStep)
{
    // Doubled names show that a report meets every entry of its name. In the rename onto c.jpg,
    // the list a, b, c becomes c, b, c, and the delete of c.jpg then leaves b.jpg alone with a
    // count of 1. Items in /elsewhere that share a shown name change nothing, and a report for a
    // name not in the list leaves the list as it was.
    const QList<ListCase> cases = {
        {"copy into the shown folder", {"a.jpg", "b.jpg"}, {{"/elsewhere/c.jpg", "=", "File_Copy"}},
         {"a.jpg", "b.jpg", "c.jpg"}, 3, false},
        {"move into the shown folder, Dest with separator", {"a.jpg"}, {{"/elsewhere/m.jpg", "=/", "File_Move"}},
         {"a.jpg", "m.jpg"}, 2, false},
        {"copy to another folder", {"a.jpg", "b.jpg"}, {{"a.jpg", "/elsewhere", "File_Copy"}}, {"a.jpg", "b.jpg"}, 2,
         false},
        {"copy then delete of another file", {"a.jpg", "b.jpg"},
         {{"/elsewhere/c.jpg", "=", "File_Copy"}, {"a.jpg", "", "File_Delete"}}, {"b.jpg", "c.jpg"}, 2, false},
        {"delete of the last picture", {"a.jpg"}, {{"a.jpg", "", "File_Delete"}}, {""}, 0, true},
        {"drag-move of a doubled name", {"a.jpg", "b.jpg"},
         {{"/elsewhere/a.jpg", "=", "File_Copy"}, {"a.jpg", "/elsewhere", "File_DragMove"}}, {"b.jpg"}, 1, false},
        {"rename", {"a.jpg", "b.jpg"}, {{"a.jpg", "=/z.jpg", "File_Rename"}}, {"z.jpg", "b.jpg"}, 2, false},
        {"rename of a missing name", {"a.jpg", "b.jpg"}, {{"q.jpg", "=/z.jpg", "File_Rename"}}, {"a.jpg", "b.jpg"}, 2,
         false},
        {"delete of a missing name", {"a.jpg"}, {{"q.jpg", "", "File_Delete"}}, {"a.jpg"}, 1, false},
        {"folder delete and unknown words", {"a.jpg"},
         {{"a.jpg", "", "Folder_Delete"}, {"a.jpg", "", "File_Touch"}, {"a.jpg", "", "Other"}}, {"a.jpg"}, 1, false},
        {"rename onto a doubled name, then its delete", {"a.jpg", "b.jpg", "c.jpg"},
         {{"a.jpg", "=/c.jpg", "File_Rename"}, {"c.jpg", "", "File_Delete"}}, {"b.jpg"}, 1, false},
        {"rename, then the new name moved away by drag", {"a.jpg", "b.jpg"},
         {{"b.jpg", "=/x.jpg", "File_Rename"}, {"x.jpg", "/elsewhere", "File_DragMove"}, {"b.jpg", "", "File_Delete"}},
         {"a.jpg"}, 1, false},
        {"rename, deletion and drag-move of files of another folder of the same names", {"a.jpg", "b.jpg"},
         {{"/elsewhere/a.jpg", "z.jpg", "File_Rename"},
          {"/elsewhere/b.jpg", "", "File_Delete"},
          {"/elsewhere/a.jpg", "", "File_DragMove"}},
         {"a.jpg", "b.jpg"}, 2, false},
        {"copy into an emptied folder", {"a.jpg"},
         {{"a.jpg", "", "File_Delete"}, {"/elsewhere/n.jpg", "=", "File_Copy"}}, {"n.jpg"}, 1, false},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh fixture; the table is emptied between TearDown and SetUp because
        // SetUp appends drives C and E again.
        TearDown();
        table->entries().clear();
        SetUp();
        showPictures(c.pictures);
        ASSERT_EQ(browser->FileList(), c.pictures);
        QStringList expectedLog;
        for (const auto& r : c.reports) {
            const QString rawItem = QString::fromUtf8(r[0]);
            // An item such as /elsewhere/c.jpg becomes disk/elsewhere/c.jpg, and a bare a.jpg
            // becomes folder/a.jpg.
            const QString item = rawItem.startsWith(u'/') ? disk + rawItem : in(rawItem);
            QString dest = QString::fromUtf8(r[1]);
            // A Dest of = gives the folder, =/z.jpg gives folder/z.jpg and /elsewhere gives
            // disk/elsewhere; an empty Dest or a bare name such as z.jpg is passed as written.
            if (dest.startsWith(u'='))
                dest = folder + dest.mid(1);
            else if (dest.startsWith(u'/'))
                dest = disk + dest;
            report(item, dest, QString::fromUtf8(r[2]));
            // The host must see every report, with its strings unchanged and in the order sent,
            // whether or not the report touches the list.
            expectedLog.append(QStringLiteral("FileSystemAction %1|%2|%3").arg(item, dest, QString::fromUtf8(r[2])));
        }
        EXPECT_EQ(only({"FileSystemAction"}), expectedLog);
        EXPECT_EQ(browser->FileList(), c.expected);
        // The dates must stay one for one with the names through each change.
        EXPECT_EQ(browser->FileDates().size(), browser->FileList().size());
        EXPECT_EQ(browser->TNContainer1()->ImageCount(), c.count);
        // Among these cases, the hint picture shows only for the emptied folder.
        EXPECT_EQ(browser->LEAD1()->isVisible(), c.hint);
        EXPECT_EQ(errorMessages(), 0);
    }
}

// The name index answers as a pass over the list would, through a long mixed run of
// appends (doubled names among them), removals and renames.
TEST(FileListIndex, FindsWhatAPassOverTheListFinds)
{
    tessaly::browser::FileListIndex index;
    QStringList list;
    // Names n0 to n249, with n0 to n49 twice, so the index starts out with doubled entries.
    for (int i = 0; i < 300; ++i)
        list.append(QStringLiteral("n%1.jpg").arg(i % 250)); // 50 names twice
    index.build(list);
    // A fixed seed makes the 4000 steps the same on each run, so a failing step can be repeated.
    quint32 s = 12345;
    auto next = [&s](quint32 m) {
        s = s * 1103515245u + 12345u;
        return (s >> 8) % m;
    };
    auto pass = [&list](const QString& n) {
        QList<qint32> at;
        for (qint32 k = 0; k < list.size(); ++k)
            if (list[k] == n)
                at.append(k);
        return at;
    };
    for (int step = 0; step < 4000; ++step) {
        // Names are drawn from 400 while the list starts with 250, so the steps also meet names
        // that are absent.
        const QString n = QStringLiteral("n%1.jpg").arg(next(400));
        switch (next(3)) {
        case 0:
            list.append(n);
            index.append(n);
            break;
        case 1: {
            const QList<qint32> at = pass(n);
            // Removing from the back keeps the earlier positions in at valid.
            for (qsizetype k = at.size() - 1; k >= 0; --k)
                list.removeAt(at[k]);
            index.removeAll(n);
            break;
        }
        default: {
            const QString to = QStringLiteral("n%1.jpg").arg(next(400));
            const QList<qint32> at = pass(n);
            // Only the first entry of the name is renamed, which renameFirst must match; a missing
            // name changes nothing.
            if (!at.isEmpty()) {
                list[at.first()] = to;
                index.renameFirst(n, to);
            }
        }
        }
        if (!index.built())
            index.build(list); // full: built anew, as the browser does
        const QString probe = QStringLiteral("n%1.jpg").arg(next(400));
        // find must give every position of the name in ascending order, or an empty list for an
        // absent name.
        ASSERT_EQ(index.find(probe), pass(probe)) << "step " << step << " " << probe.toStdString();
    }
    // The empty-folder marker indexes nothing.
    index.build({QString()});
    EXPECT_TRUE(index.find(QString()).isEmpty());
}

TEST_F(Actions, AReportAfterTheVolumeChangedIsNeitherPassedNorApplied)
{
    showPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    // Drive C had serial 1234 from SetUp; here it changes under the shown folder.
    table->entries()[0].serialNumber = 999;
    report(in(QStringLiteral("a.jpg")), QString(), QStringLiteral("File_Delete"));
    // The report is dropped: the host sees nothing, the list keeps both names, the grid is left
    // empty with the hint shown, and the drag question leaves effects at its starting 99.
    EXPECT_EQ(only({"FileSystemAction"}), QStringList());
    EXPECT_EQ(browser->FileList(), (QStringList{QStringLiteral("a.jpg"), QStringLiteral("b.jpg")}));
    EXPECT_EQ(browser->TNContainer1()->ImageCount(), 0);
    EXPECT_TRUE(browser->LEAD1()->isVisible());
    qint32 effects = 99;
    grid->GetPossibleDragDropEffects(effects);
    EXPECT_EQ(effects, 99);
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Actions, TreeReportsArePassedOnAndLeaveTheList)
{
    showPictures({QStringLiteral("a.jpg")});
    // A report from the tree reaches the host but, unlike the grid's, leaves the file list alone.
    browser->fldView()->eventListener()->FileSystemAction(in(QStringLiteral("a.jpg")), disk + QStringLiteral("/x"),
                                                          QStringLiteral("File_Move"));
    EXPECT_EQ(only({"FileSystemAction"}),
              QStringList{QStringLiteral("FileSystemAction %1|%2|File_Move").arg(in(QStringLiteral("a.jpg")),
                                                                                 disk + QStringLiteral("/x"))});
    EXPECT_EQ(browser->FileList(), QStringList{QStringLiteral("a.jpg")});
}

TEST_F(Actions, FolderMoveFromTheGridRemovesTheTreeNode)
{
    mk(QStringLiteral("shown/inner"));
    showPictures({QStringLiteral("a.jpg")});
    // The selection timer is fired until it stops, at most 20 times, so that the tree opens the
    // inner folder and holds a node for it.
    browser->fldView()->SetInitialFolder(folder + QStringLiteral("/inner/"));
    for (int i = 0; i < 20 && fire(selectionTimer()); ++i) {
    }
    settleGrid();
    tessaly::TreeView* view = browser->fldView()->TreeView1();
    ASSERT_NE(view->find(folder + QStringLiteral("/inner")), nullptr);
    showFolder(folder);
    settleGrid();
    // A copy keeps the source node; only the move takes it out of the tree, and the file list is
    // untouched either way.
    report(folder + QStringLiteral("/inner"), disk + QStringLiteral("/home/inner"), QStringLiteral("Folder_Copy"));
    EXPECT_NE(view->find(folder + QStringLiteral("/inner")), nullptr);
    report(folder + QStringLiteral("/inner"), disk + QStringLiteral("/home/inner"), QStringLiteral("Folder_Move"));
    EXPECT_EQ(view->find(folder + QStringLiteral("/inner")), nullptr);
    EXPECT_EQ(browser->FileList(), QStringList{QStringLiteral("a.jpg")});
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Actions, TheGridsQuestionsAboutAlbumEffectsAndFlags)
{
    showPictures({QStringLiteral("a.jpg"), QStringLiteral("b.jpg")});
    qint32 effects = 0;
    grid->GetPossibleDragDropEffects(effects);
    // With the volume unchanged, the grid's drag question is answered, here with 3.
    EXPECT_EQ(effects, 3);

    host.albumOpen = true;
    bool open = false;
    grid->IsAlbumOpen(open);
    EXPECT_TRUE(open);
    bool treeOpen = false;
    browser->fldView()->eventListener()->IsAlbumOpen(treeOpen);
    EXPECT_TRUE(treeOpen);

    // FlagImage: the list entry itself goes to the host; ids beyond it raise nothing.
    log.clear();
    // Ids count from 0 in the file list, so 1 is b.jpg; 2, -1 and 40000 fall outside the two
    // entries and leave setting false.
    for (qint32 id : {1, 2, -1, 40000}) {
        bool setting = false, cancel = false;
        grid->FlagImage(id, setting, cancel);
        EXPECT_EQ(setting, id == 1) << id;
    }
    EXPECT_EQ(only({"FlagImage"}), QStringList{QStringLiteral("FlagImage b.jpg")});

    // An empty folder: id 0 raises nothing.
    report(in(QStringLiteral("a.jpg")), QString(), QStringLiteral("File_Delete"));
    report(in(QStringLiteral("b.jpg")), QString(), QStringLiteral("File_Delete"));
    log.clear();
    bool setting = false, cancel = false;
    grid->FlagImage(0, setting, cancel);
    EXPECT_EQ(only({"FlagImage"}), QStringList());
    EXPECT_FALSE(setting);
    EXPECT_EQ(errorMessages(), 0);
}

} // namespace
} // namespace browsertest
