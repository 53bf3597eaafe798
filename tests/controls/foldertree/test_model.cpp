// The folder tree's node model: keys and paths, the path a node shows (drive labels
// with "(" included), the shared progress bar, and the tree control's node store.

#include "FolderTreeFixture.h"

#include "controls/foldertree/FolderTreeModel.h"
#include "platform/automation/Object.h"

using namespace tessaly;
using namespace foldertreetest;

namespace {

const QString Docs = QStringLiteral("/home/ann/Documents/");

} // namespace

TEST(FolderTreeKeys, KeysAndPaths)
{
    struct Case {
        const char* path;
        const char* key;
    };
    const Case cases[] = {
        {"/home/ann/Documents/", "MyDocs"},
        {"/home/ann/Documents/Trips", "My*Documents/Trips"},
        {"/home/ann/Documents/Trips/", "My*Documents/Trips"},
        {"/home/ann/Documents/Trips/2004", "My*Documents/Trips/2004"},
        {"/home/ann/Documents", "/home/ann/Documents"},             // no trailing "/": its real location
        {"/home/ann/documents/Trips", "/home/ann/documents/Trips"}, // letter case differs
        {"/", "/"},
        {"/media/ann/CARD/", "/media/ann/CARD"},
        {"/media/ann/CARD", "/media/ann/CARD"},
        {"/photos/", "/photos"},
        {"/photos", "/photos"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(folderTreeKey(QString::fromUtf8(c.path), Docs), QString::fromUtf8(c.key)) << c.path;

    const Case back[] = {
        {"/", "/"},
        {"/home/ann/Documents/Trips", "My*Documents/Trips"},
        {"/home/ann/Documents/", "MyDocs"},
        {"/photos", "/photos"},
        {"Desktop", "Desktop"},
        {"MyComp", "MyComp"},
    };
    for (const Case& c : back)
        EXPECT_EQ(folderTreePathFromKey(QString::fromUtf8(c.key), Docs), QString::fromUtf8(c.path)) << c.key;
}

// The tree of a control, built by hand: each drive's node is keyed by its mount point
// and shows its label; the path of a node comes from the drive's key and the folder
// names below it, whatever the label holds.
TEST(FolderTreeKeys, NodePathsWithAnyDriveLabel)
{
    TreeView t;
    t.setPathSeparator(QStringLiteral("/"));
    TreeNode* desktop = t.Add(nullptr, DesktopKey, DesktopText);
    TreeNode* docs = t.Add(desktop, MyDocsKey, MyDocsText);
    TreeNode* trips = t.Add(docs, QStringLiteral("My*Documents/Trips"), QStringLiteral("Trips"));
    TreeNode* computer = t.Add(desktop, MyCompKey, MyCompText);

    EXPECT_EQ(resolveNodePath(desktop, Docs), QString());
    EXPECT_EQ(resolveNodePath(computer, Docs), QString());
    EXPECT_EQ(resolveNodePath(docs, Docs), Docs);
    EXPECT_EQ(resolveNodePath(trips, Docs), Docs + QStringLiteral("Trips/"));
    EXPECT_EQ(resolveNodePath(nullptr, Docs), QString());

    struct Case {
        const char* label; // the drive text's prefix ("" for a drive without medium)
        const char* root;
    };
    const Case cases[] = {
        {"data ", "/media/ann/DATA"},
        {"backup (old) ", "/media/ann/backup (old)"},
        {"( ", "/media/ann/x"},
        {"a) (b ", "/media/ann/a) (b"},
        {"(d:) ", "/mnt/d"},
        {"", "/media/cdrom"},
        {"  ", "/"},                    // no label: a single space, then the space
        {"//srv/pics (2) ", "/mnt/pics"}, // a network share's name
    };
    for (const Case& c : cases) {
        const QString root = QString::fromUtf8(c.root);
        TreeNode* drive = t.Add(computer, root, driveNodeText(QString::fromUtf8(c.label), root));
        TreeNode* photos = t.Add(drive, folderTreeKey(root + "/Photos (1)", Docs), QStringLiteral("Photos (1)"));
        TreeNode* year = t.Add(photos, folderTreeKey(root + "/Photos (1)/2004", Docs), QStringLiteral("2004"));
        const QString base = root == QLatin1String("/") ? root : root + u'/';
        EXPECT_EQ(resolveNodePath(drive, Docs), base) << c.label;
        EXPECT_EQ(resolveNodePath(photos, Docs), base + QStringLiteral("Photos (1)/")) << c.label;
        EXPECT_EQ(resolveNodePath(year, Docs), base + QStringLiteral("Photos (1)/2004/")) << c.label;
        t.Remove(drive);
    }
}

TEST(FolderTreeProgress, OwnerProtocol)
{
    QProgressBar bar;
    SharedProgressBar p(&bar);

    p.init(QStringLiteral("RefreshTree"), 0);
    EXPECT_EQ(bar.maximum(), 1);
    EXPECT_FALSE(bar.isHidden());
    EXPECT_EQ(p.owner(), QStringLiteral("RefreshTree"));

    // Another owner neither takes, steps nor frees it.
    p.init(QStringLiteral("RefreshFolder"), 7);
    p.increment(QStringLiteral("RefreshFolder"));
    p.reset(QStringLiteral("RefreshFolder"));
    EXPECT_EQ(bar.minimum(), 0);
    EXPECT_EQ(bar.maximum(), 1);
    EXPECT_EQ(bar.value(), 0);
    EXPECT_EQ(p.owner(), QStringLiteral("RefreshTree"));
    EXPECT_FALSE(bar.isHidden());

    p.reset(QStringLiteral("RefreshTree"));
    EXPECT_TRUE(bar.isHidden());
    EXPECT_EQ(p.owner(), QString());

    // The bar runs from 0 to Max and starts again.
    p.init(QStringLiteral("TreeView1_Expand"), 3);
    QList<int> steps;
    for (int i = 0; i < 5; ++i) {
        p.increment(QStringLiteral("TreeView1_Expand"));
        steps.append(bar.value());
    }
    EXPECT_EQ(steps, QList<int>({1, 2, 3, 0, 1}));
}

TEST(FolderTreeNodes, KeysIndexesAndErrors)
{
    TreeView t;
    TreeNode* root = t.Add(nullptr, QStringLiteral("r"), QStringLiteral("Root"));
    TreeNode* a = t.Add(root, QStringLiteral("a"), QStringLiteral("A"));
    t.Add(a, QStringLiteral("a1"), QStringLiteral("A1"));
    t.Add(a, QStringLiteral("a2"), QStringLiteral("A2"));
    TreeNode* b = t.Add(root, QStringLiteral("b"), QStringLiteral("B"));
    EXPECT_EQ(t.Count(), 5);
    EXPECT_EQ(b->Index(), 5);
    EXPECT_EQ(t.NodeAt(2), a);
    EXPECT_EQ(a->FullPath(), QStringLiteral("Root\\A"));
    t.setPathSeparator(QStringLiteral("/"));
    EXPECT_EQ(t.Node(QStringLiteral("a2"))->FullPath(), QStringLiteral("Root/A/A2"));

    EXPECT_EQ(testsupport::raisedError([&] { t.Add(b, QStringLiteral("a1"), QStringLiteral("again")); }), 35602);
    EXPECT_EQ(t.Count(), 5);
    EXPECT_EQ(testsupport::raisedError([&] { t.Node(QStringLiteral("zz")); }), 35601);
    EXPECT_EQ(testsupport::raisedError([&] { t.Remove(QStringLiteral("zz")); }), 35601);
    EXPECT_EQ(testsupport::raisedError([&] { t.NodeAt(0); }), 35600);
    EXPECT_EQ(testsupport::raisedError([&] { t.NodeAt(6); }), 35600);

    // Removing a node removes its subtree; later indexes move down.
    t.Remove(a);
    EXPECT_EQ(t.Count(), 2);
    EXPECT_EQ(b->Index(), 2);
    EXPECT_EQ(t.find(QStringLiteral("a1")), nullptr);
    t.Add(b, QStringLiteral("a1"), QStringLiteral("A1")); // the key is free again
}

TEST(FolderTreeNodes, SortedChildren)
{
    TreeView t;
    TreeNode* plain = t.Add(nullptr, QStringLiteral("p"), QStringLiteral("Plain"));
    for (const char* n : {"b", "C", "a"})
        t.Add(plain, QStringLiteral("p/") + n, QString::fromUtf8(n));
    EXPECT_EQ(childTexts(plain), QStringList({"b", "C", "a"}));

    TreeNode* sorted = t.Add(nullptr, QStringLiteral("s"), QStringLiteral("Sorted"));
    sorted->setSorted(true);
    for (const char* n : {"b", "C", "a", "B", ".hidden"})
        t.Add(sorted, QStringLiteral("s/") + n, QString::fromUtf8(n));
    EXPECT_EQ(childTexts(sorted), QStringList({".hidden", "a", "B", "b", "C"}));

    // Setting it sorts what is there; a renamed child moves to its place.
    plain->setSorted(true);
    EXPECT_EQ(childTexts(plain), QStringList({"a", "b", "C"}));
    t.Node(QStringLiteral("p/a"))->setText(QStringLiteral("z"));
    EXPECT_EQ(childTexts(plain), QStringList({"b", "C", "z"}));
}

TEST(FolderTreeNodes, ExpandEventOnlyForTheUser)
{
    struct Events : TreeViewEvents {
        QStringList expanded;
        void Expand(TreeNode& n) override { expanded.append(n.Key()); }
    } events;
    TreeView t;
    t.setListener(&events);
    TreeNode* a = t.Add(nullptr, QStringLiteral("a"), QStringLiteral("A"));
    t.Add(a, QStringLiteral("a1"), QStringLiteral("A1"));
    TreeNode* b = t.Add(nullptr, QStringLiteral("b"), QStringLiteral("B"));
    t.Add(b, QStringLiteral("b1"), QStringLiteral("B1"));

    a->setExpanded(true);
    forms::yield();
    EXPECT_TRUE(a->Expanded());
    EXPECT_TRUE(events.expanded.isEmpty());

    t.expandItem(b);
    EXPECT_TRUE(events.expanded.isEmpty()); // raised after the expansion, from the queue
    forms::yield();
    EXPECT_EQ(events.expanded, QStringList({"b"}));

    // A node removed before its Expand arrives raises nothing.
    b->setExpanded(false);
    t.expandItem(b);
    t.Remove(b);
    forms::yield();
    EXPECT_EQ(events.expanded, QStringList({"b"}));
}

TEST(FolderTreeControl, CreatedByProgId)
{
    automation::ObjectPtr obj = automation::createObject(QStringLiteral("Tessaly30.KvFolderTreeView"));
    ASSERT_TRUE(obj);
    EXPECT_EQ(obj->typeName(), QStringLiteral("KvFolderTreeView"));
    auto* control = dynamic_cast<KvFolderTreeView*>(obj.get());
    ASSERT_NE(control, nullptr);
    // Created: no nodes, timers stopped, the bar free and hidden.
    EXPECT_EQ(control->TreeView1()->Count(), 0);
    EXPECT_FALSE(control->tmrRefreshDrives()->isActive());
    EXPECT_EQ(control->tmrRefreshDrives()->interval(), 10000);
    EXPECT_FALSE(control->tmrFolderFilesUpdated()->isActive());
    EXPECT_EQ(control->progressOwner(), QString());
    EXPECT_TRUE(control->prgBar()->isHidden());
    EXPECT_FALSE(control->navigating());
}
