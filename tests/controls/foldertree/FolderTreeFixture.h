#pragma once
// A folder tree on a small disk made by the test: drive "C" is a folder below the
// test root (its own volume table), the home folder lies on it, and further drives
// are mounted below its "media" folder as a person's removable media are.

#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/TreeView.h"
#include "platform/automation/Error.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Drives.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace foldertreetest {

using tessaly::KvFolderTreeView;
using tessaly::TreeNode;

struct RecordingEvents : tessaly::KvFolderTreeViewEvents {
    QStringList selected;
    std::function<void(const QString&)> onSelected;
    void Selected(const QString& path) override
    {
        selected.append(path);
        if (onSelected)
            onSelected(path);
    }
};

inline scripting::Volume volume(const QString& letter, const QString& mount, scripting::DriveType type,
                                const QString& label, bool ready = true)
{
    scripting::Volume v;
    v.letter = letter;
    v.mountPoint = mount;
    v.type = type;
    v.ready = ready;
    v.volumeName = label;
    if (type == scripting::Remote)
        v.shareName = label;
    return v;
}

// The texts of a node's children, in their order.
inline QStringList childTexts(const TreeNode* n)
{
    QStringList out;
    if (n)
        for (TreeNode* c = n->Child(); c; c = c->Next())
            out.append(c->Text());
    return out;
}

class TreeFixture : public ::testing::Test {
protected:
    QString disk;  // drive C
    QString home;
    std::shared_ptr<scripting::FixedVolumeTable> table = std::make_shared<scripting::FixedVolumeTable>();
    testsupport::RecordingServices services;
    RecordingEvents events;
    std::unique_ptr<KvFolderTreeView> tree;

    void SetUp() override
    {
        disk = QDir::cleanPath(testsupport::testRoot()) + QStringLiteral("/disk");
        testsupport::removeTree(disk);
        home = disk + QStringLiteral("/home");
        QDir().mkpath(home);
        qputenv("HOME", home.toUtf8());
        table->entries().append(volume("C", disk, scripting::Fixed, "Test Disk"));
        scripting::setVolumeTable(table);
    }

    void TearDown() override
    {
        tree.reset();
        scripting::setVolumeTable(nullptr);
    }

    void start(bool drivesOnly = false)
    {
        tree = std::make_unique<KvFolderTreeView>();
        tree->setEventListener(&events);
        tree->showDrivesOnly(drivesOnly);
        tree->SetContext(&services, 0, 0, QStringLiteral("Lumori Test"));
    }

    // A folder on drive C (made with its parents); returns its path.
    QString mk(const QString& rel)
    {
        const QString p = disk + u'/' + rel;
        QDir().mkpath(p);
        return p;
    }
    void file(const QString& rel) { testsupport::writeFile(disk + u'/' + rel, "x"); }
    void rm(const QString& rel) { QDir(disk + u'/' + rel).removeRecursively(); }

    tessaly::TreeView* view() const { return tree->TreeView1(); }
    TreeNode* node(const QString& key) const { return view()->find(key); }
    TreeNode* at(const QString& rel) const { return node(disk + u'/' + rel); }

    // Where the user clicks a node: the middle of the part of its row that the view
    // shows, scrolled to first. A row is as wide as the widest node (a drive's holds its
    // mount path, so the temporary folder's), and its middle may lie past the view's
    // right edge, where the view takes a press as no press on a node. Empty when nothing
    // of it shows.
    QRect shownPart(TreeNode* n) const
    {
        view()->scrollToItem(n);
        return view()->visualItemRect(n).intersected(view()->viewport()->rect());
    }

    static QStringList texts(const TreeNode* n) { return childTexts(n); }

    // The user expands the node (the expander): Expand arrives through the queue.
    void userExpand(TreeNode* n)
    {
        ASSERT_NE(n, nullptr);
        view()->expandItem(n);
        forms::yield();
    }
    void userCollapse(TreeNode* n) { view()->collapseItem(n); }

    // Error messages the user saw through the error protocol.
    int errorMessages() const { return testsupport::errorMessages(services); }
};

} // namespace foldertreetest
