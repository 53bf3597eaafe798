// SetInitialFolder: the walk from the drive (or My Documents) to a folder.

#include "FolderTreeFixture.h"

#include "controls/foldertree/FolderTreeModel.h"
#include "platform/forms/CaptionFit.h"

#include <QLabel>

#include <QWidget>

using namespace tessaly;
using namespace foldertreetest;

namespace {

class Walk : public TreeFixture {
protected:
    // The walk's state is released: no flag, no panel, a free and hidden bar.
    void expectReleased()
    {
        EXPECT_FALSE(tree->navigating());
        EXPECT_TRUE(tree->picNavigating()->isHidden());
        EXPECT_EQ(tree->progressOwner(), QString());
        EXPECT_TRUE(tree->prgBar()->isHidden());
    }
};

} // namespace

TEST_F(Walk, ToADeepFolder)
{
    mk("deep/a/b/c/d/e/f");
    mk("deep/a/side");
    start();
    bool panelShown = false;
    events.onSelected = [&](const QString&) {
        // The host's handler runs before the walk lets go of its panel and flag.
        panelShown = !tree->picNavigating()->isHidden() && tree->navigating();
    };
    tree->SetInitialFolder(disk + "/deep/a/b/c/d/e");

    const QString target = disk + "/deep/a/b/c/d/e";
    EXPECT_EQ(events.selected, QStringList({target + u'/'}));
    EXPECT_TRUE(panelShown);
    EXPECT_EQ(tree->currentFolder(), std::optional<QString>(target + u'/'));
    ASSERT_NE(node(target), nullptr);
    EXPECT_EQ(view()->SelectedItem(), node(target));
    EXPECT_EQ(view()->DropHighlight(), node(target));
    // Every level on the way was listed, marked and opened; the target's own
    // sub-folders were listed one level ahead.
    for (const char* f : {"deep", "deep/a", "deep/a/b", "deep/a/b/c", "deep/a/b/c/d"}) {
        EXPECT_EQ(at(QString::fromUtf8(f))->Tag(), TagScanned) << f;
        EXPECT_TRUE(at(QString::fromUtf8(f))->Expanded()) << f;
    }
    EXPECT_TRUE(node(disk)->Expanded());
    EXPECT_EQ(texts(at("deep/a")), QStringList({"b", "side"}));
    EXPECT_EQ(texts(node(target)), QStringList({"f"}));
    expectReleased();
    EXPECT_EQ(errorMessages(), 0);

    // With or without the trailing "/", the same folder is reported.
    tree->SetInitialFolder(disk + "/deep/a/side/");
    EXPECT_EQ(events.selected.last(), disk + "/deep/a/side/");
}

TEST_F(Walk, StopsAtTheDeepestFolderFound)
{
    mk("photos/2004");
    start();
    tree->SetInitialFolder(disk + "/photos/gone/deeper");

    // The folder reached is selected and reported, never the missing one.
    const QString reached = disk + "/photos/";
    EXPECT_EQ(events.selected, QStringList({reached}));
    EXPECT_EQ(tree->currentFolder(), std::optional<QString>(reached));
    EXPECT_EQ(view()->SelectedItem(), at("photos"));
    EXPECT_EQ(view()->DropHighlight(), at("photos"));
    expectReleased();

    // The first folder of the path already missing: the drive itself.
    tree->SetInitialFolder(disk + "/nothing/here");
    EXPECT_EQ(events.selected.last(), disk + u'/');
    EXPECT_EQ(view()->SelectedItem(), node(disk));
    expectReleased();
}

TEST_F(Walk, InsideMyDocuments)
{
    mk("home/Documents/Trips/2004");
    start();
    const QString docs = home + "/Documents/";
    ASSERT_EQ(tree->myDocumentsPath(), docs);
    tree->SetInitialFolder(docs + "Trips/2004");
    EXPECT_EQ(events.selected, QStringList({docs + "Trips/2004/"}));
    EXPECT_EQ(view()->SelectedItem(), node("My*Documents/Trips/2004"));
    EXPECT_TRUE(node(MyDocsKey)->Expanded());
    expectReleased();
}

TEST_F(Walk, PathsThatAreNotWalked)
{
    mk("home/Documents");
    mk("pics");
    start();
    const QStringList nothing = {
        disk,                            // a drive root, with or without "/"
        disk + u'/',
        home + "/Documents/",            // My Documents itself
        QStringLiteral("pics"),          // not a path on a drive
        QStringLiteral("//server/share/photos"),
        disk + "/pics/../pics",
        QString(),
    };
    for (const QString& p : nothing) {
        tree->SetInitialFolder(p);
        EXPECT_TRUE(events.selected.isEmpty()) << qPrintable(p);
        EXPECT_FALSE(tree->currentFolder().has_value()) << qPrintable(p);
        EXPECT_EQ(view()->SelectedItem(), nullptr) << qPrintable(p);
    }
    expectReleased();

    // A path no drive node holds: nothing selected or raised, the current folder emptied.
    tree->SetInitialFolder(QStringLiteral("/no-such-volume/photos"));
    EXPECT_TRUE(events.selected.isEmpty());
    EXPECT_EQ(tree->currentFolder(), std::optional<QString>(QString()));
    expectReleased();
}

TEST_F(Walk, ReleasedWhenTheHostFails)
{
    mk("pics/a");
    start();
    events.onSelected = [](const QString&) { automation::raise(automation::ErrInvalidCall); };
    tree->SetInitialFolder(disk + "/pics/a");
    EXPECT_EQ(events.selected.size(), 1);
    EXPECT_EQ(tree->currentFolder(), std::optional<QString>(QString()));
    expectReleased();
    EXPECT_EQ(errorMessages(), 0); // a failure while reporting ends the walk silently

    // Expansion lists again afterwards.
    events.onSelected = nullptr;
    mk("pics/a/late");
    userCollapse(at("pics/a"));
    userExpand(at("pics/a"));
    EXPECT_EQ(texts(at("pics/a")), QStringList({"late"}));
}

TEST_F(Walk, ReleasedWhenItsNodeGoesDuringATurn)
{
    mk("pics/a/b/c");
    start();
    // Runs at the walk's first turn of the message loop, after "pics" was reached.
    QMetaObject::invokeMethod(
        tree.get(), [&] { tree->FolderDeleted(disk + "/pics"); }, Qt::QueuedConnection);
    tree->SetInitialFolder(disk + "/pics/a/b/c");
    EXPECT_TRUE(events.selected.isEmpty());
    EXPECT_EQ(tree->currentFolder(), std::optional<QString>(QString()));
    EXPECT_EQ(at("pics"), nullptr);
    expectReleased();
    EXPECT_EQ(errorMessages(), 0);
}

TEST_F(Walk, NestedWalkKeepsTheOuterOneNavigating)
{
    mk("one/deeper");
    mk("two/x");
    start();
    bool navigatingAfterInner = false;
    int depth = 0;
    events.onSelected = [&](const QString& p) {
        if (depth++ == 0) {
            tree->SetInitialFolder(disk + "/two/x");
            navigatingAfterInner = tree->navigating() && !tree->picNavigating()->isHidden();
        }
    };
    tree->SetInitialFolder(disk + "/one/deeper");
    EXPECT_EQ(events.selected, QStringList({disk + "/one/deeper/", disk + "/two/x/"}));
    EXPECT_TRUE(navigatingAfterInner);
    expectReleased();
}

TEST_F(Walk, ExpansionDuringTheWalkListsNothing)
{
    mk("pics/a/b");
    mk("other/o1/o2");
    start();
    QMetaObject::invokeMethod(
        tree.get(), [&] { view()->expandItem(at("other")); }, Qt::QueuedConnection);
    tree->SetInitialFolder(disk + "/pics/a/b");
    forms::yield();
    // The walk listed "other" one level ahead; the user's expansion added nothing.
    ASSERT_NE(at("other/o1"), nullptr);
    EXPECT_EQ(at("other/o1")->Children(), 0);
}

// Drives whose labels (and mount points) hold "(": the walk lists each level through
// the path of its node and reaches the folder.
TEST_F(Walk, DriveLabelsWithParentheses)
{
    struct Case {
        const char* label;
        const char* mount;
    };
    const Case cases[] = {
        {"Backup (Old)", "media/backup"},
        {"(", "media/paren"},
        {"a) (b", "media/a) (b"},
        {"X (D:)", "media/x (d)"},
        {"", "media/(nolabel)"},
    };
    QStringList letters = {"D", "E", "F", "G", "H"};
    for (qsizetype i = 0; i < qsizetype(std::size(cases)); ++i) {
        mk(QString::fromUtf8(cases[i].mount) + "/Photos (1)/2004");
        table->entries().append(
            volume(letters[i], disk + u'/' + QString::fromUtf8(cases[i].mount), scripting::Removable,
                   QString::fromUtf8(cases[i].label)));
    }
    start();
    for (const Case& c : cases) {
        const QString root = disk + u'/' + QString::fromUtf8(c.mount);
        TreeNode* drive = node(root);
        ASSERT_NE(drive, nullptr) << c.label;
        const QString label = QString::fromUtf8(c.label).isEmpty() ? QStringLiteral(" ") : QString::fromUtf8(c.label).toLower();
        EXPECT_EQ(drive->Text(), label + QStringLiteral(" (") + root + u')');
        EXPECT_EQ(texts(drive), QStringList({"Photos (1)"})) << c.label;

        tree->SetInitialFolder(root + "/Photos (1)/2004");
        EXPECT_EQ(events.selected.last(), root + "/Photos (1)/2004/") << c.label;
        EXPECT_EQ(view()->SelectedItem(), node(root + "/Photos (1)/2004")) << c.label;
    }
    EXPECT_EQ(errorMessages(), 0);
}

// A parent that may be passed through but not listed (mode 0311): the walk still
// reaches the readable folder below it, which gets its node under the parent. A folder
// that cannot be listed either is not reached: the walk stops at the parent.
TEST_F(Walk, ThroughAParentThatCannotBeListed)
{
    if (!testsupport::dropFileOverride())
        GTEST_SKIP() << "cannot drop the file-permission override";
    const QString vault = mk("vault");
    mk("vault/open/deeper");
    mk("vault/shut");
    ASSERT_EQ(::chmod(QFile::encodeName(vault + "/shut").constData(), 0311), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(vault).constData(), 0311), 0);
    start();
    tree->SetInitialFolder(vault + "/open/deeper");
    tree->SetInitialFolder(vault + "/shut");
    ::chmod(QFile::encodeName(vault).constData(), 0755);
    ::chmod(QFile::encodeName(vault + "/shut").constData(), 0755);

    ASSERT_EQ(events.selected.size(), 2);
    EXPECT_EQ(events.selected[0], vault + "/open/deeper/");
    EXPECT_EQ(texts(node(vault)), QStringList({"open"}));
    EXPECT_EQ(view()->DropHighlight(), at("vault"));
    EXPECT_EQ(events.selected[1], vault + "/");
    expectReleased();
    EXPECT_EQ(errorMessages(), 0);
}

// The navigation panel in a face larger than the design's (a larger text size): while the
// walk shows it, its label has the room its text needs, inside the panel, and the panel
// stands inside the tree; the tree keeps the size it was given (the panel is sized for its
// text, not grown by the caption fit into the list and the bar under it).
TEST_F(Walk, ThePanelHoldsItsTextInALargerFace)
{
    mk("deep/a/b/c");
    start();
    tree->resize(300, 400);
    QFont large = tree->font();
    large.setPixelSize(30);
    tree->setFont(large);
    tree->show();
    QCoreApplication::processEvents();
    QString seen;
    events.onSelected = [&](const QString&) {
        const QWidget* panel = tree->picNavigating();
        const QLabel* label = tree->lblNavigating();
        seen = QStringLiteral("label lacks %1x%2 px, in the panel %3, panel in the tree %4")
                   .arg(forms::captionShortfall(label).width())
                   .arg(forms::captionShortfall(label).height())
                   .arg(panel->rect().contains(label->geometry()))
                   .arg(tree->rect().contains(panel->geometry()));
    };
    tree->SetInitialFolder(disk + "/deep/a/b/c");
    EXPECT_EQ(seen, QStringLiteral("label lacks 0x0 px, in the panel 1, panel in the tree 1"));
    EXPECT_EQ(tree->size(), QSize(300, 400));
}
