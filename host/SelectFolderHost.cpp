/*
 * Drives two folder controls for the host's command-line modes. runSelectFolder sets up the folder
 * selection control and, for a screenshot or an offscreen run, queues answers beforehand so the
 * dialog is saved, confirmed and, for a missing folder, its message and the dialog are dismissed
 * without a person; it then prints the folder and the sub-folder setting. runTreeWork builds a
 * scratch folder holding Archive and a file, puts a folder tree on it, and runs new folder,
 * rename, copy and paste, a file drop and a delete in order. It checks the disk after each step
 * and stops at the first that fails, while PrintingHost prints the tree's events.
 */
#include "host/SelectFolderHost.h"
#include "host/HeadlessRun.h"

#include "controls/foldertree/FolderTreeModel.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/foldertree/SelectingFolders.h"
#include "controls/foldertree/TreeView.h"
#include "controls/fundamentals/DiscoveryGuide.h"
#include "controls/fundamentals/Fundamentals.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Yield.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QScrollBar>
#include <QPushButton>
#include <cstdio>
#include <memory>

namespace lumorihost {

namespace {

// This host keeps no usage guide: the guide is off.
class NoGuide : public tessaly::IDiscoveryGuide {
public:
    // The guide reports itself as off, as a QVariant holding false.
    QVariant isOn() override { return QVariant(false); }
    // Every lookup gives index 0; the three string arguments are left as they came.
    QVariant Index(QString&, QString&, QString&) override { return QVariant(0); }
};

} // namespace

int runSelectFolder(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& start,
                    const QString& screenshot, bool offscreen)
{
    // Set before the selection control below is created, so the off guide is already in place when
    // that control is given the services object.
    fundamentals.discoveryObj(std::make_shared<NoGuide>());
    clearWelcome(main);
    main.show();
    // Parented to the main window's central widget, which owns it from here on.
    auto* select = new tessaly::SelectingFolders(main.centralWidget());
    select->SetContext(&fundamentals, 28000, 2600, fundamentals.ApplicationName());
    select->showSubFolderOption(true);
    select->AllowAddNewFolder(true);
    // Answers are queued only for a screenshot or an offscreen run; otherwise a person works the
    // dialog and the exit code is 0 whatever comes back.
    const bool answer = !screenshot.isEmpty() || offscreen;
    if (answer) {
        // Queued before the selection call below, which runs the dialog; the screenshot path is
        // copied into the lambda.
        forms::queueAnswer([screenshot](QWidget& window) {
            auto* dialog = qobject_cast<tessaly::frmSelDir*>(&window);
            // Any other window is only reported on stderr and left as it is.
            if (!dialog) {
                std::fprintf(stderr, "lumori-host: unexpected window %s (%s)\n", window.metaObject()->className(),
                             qPrintable(window.windowTitle()));
                return;
            }
            // The dialog is settled and pending events are processed before the grab, so the
            // picture holds the state reached after them.
            dialog->settle();
            forms::yield();
            if (!screenshot.isEmpty())
                saveScreenshot(window.grab(), screenshot); // a failure ends the run with 1 (main)
            // OK ends the dialog when the folder exists; the empty result checked at the end tells
            // the cancelled case apart.
            dialog->btnOK->click();
            // A folder that is not there: the message is answered, then the dialog is cancelled.
            if (dialog->isVisible())
                dialog->btnCancel->click();
        });
        // The message a missing folder would bring up.
        forms::queueClick(QStringLiteral("OK"));
    }
    // An empty result is what the exit code below counts as failure.
    const QString folder = select->SelectRequiredFolder(QStringLiteral("Select working area for emailing images"), start);
    // Answers not used up, such as the OK click when no message came up, are dropped so that they
    // cannot answer a later window.
    forms::clearAnswers();
    std::printf("Folder: %s\n", qPrintable(folder));
    std::printf("SubFolderSetting: %d\n", select->SubFolderSetting());
    if (!answer)
        return 0;
    (void)app;
    // Only automated runs can fail: 1 when no folder came back, for example a missing start folder
    // whose dialog was then cancelled.
    return folder.isEmpty() ? 1 : 0;
}

namespace {

// Listener for the tree: each event it handles becomes one printed line, so the output records the
// events in the order they were raised.
struct PrintingHost : tessaly::KvFolderTreeViewEvents {
    void Selected(const QString& path) override { std::printf("Selected(%s)\n", qPrintable(path)); }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        std::printf("FileSystemAction(%s, %s, %s)\n", qPrintable(item), qPrintable(Dest), qPrintable(action));
    }
    // A drop target needs no answer from this host, so the call does nothing.
    void SetDropTarget() override {}
};

} // namespace

// Returns 2 for a scratch folder that cannot be used, 1 at the first step of the demo that fails,
// and 0 when every step passes.
int runTreeWork(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& scratchIn)
{
    (void)app;
    // The demo works only inside a scratch folder of its own: one that it makes, or
    // one that is still empty, never a folder that already holds something.
    if (scratchIn.trimmed().isEmpty()) {
        std::fprintf(stderr, "lumori-host: --tree-work needs a scratch folder\n");
        return 2;
    }
    // Made absolute and cleaned, so the prefix test in select and the path comparisons in nodeOf
    // work on one spelling; for example work/../scratch run from /tmp becomes /tmp/scratch.
    const QString scratch = QDir::cleanPath(QDir(scratchIn).absolutePath());
    // Hidden and system entries count too, so a folder holding only a dot-file is refused.
    if (QFileInfo::exists(scratch) && !QDir(scratch).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden
                                                                 | QDir::System)) {
        std::fprintf(stderr, "lumori-host: %s is not empty; the tree work needs an empty scratch folder\n",
                     qPrintable(scratch));
        return 2;
    }
    // Creates the scratch folder and Archive in one call; for an existing empty scratch folder
    // only Archive is new.
    if (!QDir().mkpath(scratch + QStringLiteral("/Archive"))) {
        std::fprintf(stderr, "lumori-host: cannot make %s\n", qPrintable(scratch));
        return 2;
    }
    QFile photo(scratch + QStringLiteral("/photo.jpg"));
    // The content is only bytes for a file to be moved; nothing reads it as a picture.
    if (!photo.open(QIODevice::WriteOnly) || photo.write("not really a picture") < 0) {
        std::fprintf(stderr, "lumori-host: cannot write %s\n", qPrintable(photo.fileName()));
        return 2;
    }
    photo.close();

    clearWelcome(main);
    main.resize(500, 700);
    main.show();
    auto* tree = new tessaly::KvFolderTreeView(main.centralWidget());
    tree->resize(460, 640);
    tree->show();
    PrintingHost host;
    tree->setEventListener(&host);
    // The listener is attached before the context is set, so any event raised from then on is
    // printed.
    tree->SetContext(&fundamentals, 0, 0, fundamentals.ApplicationName());
    tessaly::TreeView* view = tree->TreeView1();

    auto step = [](const char* what) { std::printf("-- %s\n", what); };
    // Every step is checked before the next one acts; the first that did not work
    // ends the demo with a message, so that nothing acts on another node.
    auto stop = [](const QString& what) {
        // stdout is flushed first so the step lines already printed come out before the error
        // message.
        std::fflush(stdout);
        std::fprintf(stderr, "lumori-host: %s; the tree work stops here\n", qPrintable(what));
        return 1;
    };
    auto isDir = [](const QString& p) { return QFileInfo(p).isDir(); };
    // A dangling symlink counts as present, since QFileInfo::exists follows the link and reports
    // false for it.
    auto exists = [](const QString& p) { return QFileInfo::exists(p) || QFileInfo(p).isSymLink(); };
    // The node that shows this folder of the scratch folder, or none.
    auto nodeOf = [&](const QString& path) -> tessaly::TreeNode* {
        tessaly::TreeNode* n = view->find(tree->GetFolderKey(path));
        // The key lookup alone can give a node for another folder, so the node's resolved path,
        // which ends in a slash, must match exactly; for /tmp/s/Trip the node must resolve to
        // /tmp/s/Trip/.
        return n && tessaly::resolveNodePath(n, tree->myDocumentsPath()) == path + u'/' ? n : nullptr;
    };
    // Selects the node of a folder below the scratch folder and returns it; none when
    // the folder lies elsewhere or the tree shows it nowhere.
    auto select = [&](const QString& path) -> tessaly::TreeNode* {
        // The slash keeps a sibling such as /tmp/scratch2/x from passing for /tmp/scratch, and the
        // scratch folder itself is not accepted.
        if (!path.startsWith(scratch + u'/'))
            return nullptr;
        tessaly::TreeNode* n = nodeOf(path);
        if (!n)
            return nullptr;
        view->setSelectedItem(n);
        // A node that the view did not take as its selection counts as not found.
        return view->SelectedItem() == n ? n : nullptr;
    };
    const QString trip = scratch + QStringLiteral("/Trip");
    const QString holiday = scratch + QStringLiteral("/Holiday");
    const QString archive = scratch + QStringLiteral("/Archive");

    step("walk to the scratch folder");
    tree->SetInitialFolder(scratch);
    tessaly::TreeNode* scratchNode = nodeOf(scratch);
    if (!scratchNode)
        return stop(QStringLiteral("the tree has no node for ") + scratch);

    step("New folder, named Trip");
    view->setSelectedItem(scratchNode);
    if (view->SelectedItem() != scratchNode)
        return stop(QStringLiteral("the scratch folder could not be selected"));
    // New folder must leave a folder named New Folder on disk with its label open for editing;
    // both are checked before the name is typed.
    tree->CreateNewFolder();
    if (!isDir(scratch + QStringLiteral("/New Folder")) || !view->labelEditing())
        return stop(QStringLiteral("\"New folder\" made no folder to name in ") + scratch);
    view->EndLabelEdit(QStringLiteral("Trip"));
    // Pending events are processed before the disk is checked for the rename.
    forms::yield();
    if (!isDir(trip) || exists(scratch + QStringLiteral("/New Folder")))
        return stop(QStringLiteral("the new folder was not named Trip"));

    step("Rename folder to Holiday");
    if (!select(trip))
        return stop(QStringLiteral("the tree has no node for ") + trip);
    view->StartLabelEdit();
    if (!view->labelEditing())
        return stop(QStringLiteral("the label edit did not open on Trip"));
    view->EndLabelEdit(QStringLiteral("Holiday"));
    forms::yield();
    if (!isDir(holiday) || exists(trip))
        return stop(QStringLiteral("Trip was not renamed to Holiday"));

    step("Copy, then Paste into Archive");
    if (!select(holiday))
        return stop(QStringLiteral("the tree has no node for ") + holiday);
    tree->CopySelectedFolder();
    // The scratch folder's children are refreshed before Archive is looked up; the path ends in a
    // slash, the form nodeOf compares against.
    tree->RefreshFolderChildren(scratch + u'/');
    if (!select(archive))
        return stop(QStringLiteral("the tree has no node for ") + archive);
    tree->PasteItems();
    // Holiday must still be there after the paste, so a move instead of a copy counts as failure.
    if (!isDir(archive + QStringLiteral("/Holiday")) || !isDir(holiday))
        return stop(QStringLiteral("Holiday was not copied into Archive"));

    step("drop photo.jpg on Holiday");
    tessaly::TreeNode* holidayNode = nodeOf(holiday);
    if (!holidayNode)
        return stop(QStringLiteral("the tree has no node for ") + holiday);
    view->scrollToItem(holidayNode);
    // In a deep folder with a large face the node starts past the tree's right edge:
    // scroll across to it, as a user would, and drop on the part of it that shows.
    if (const QRect r = view->visualItemRect(holidayNode); r.right() >= view->viewport()->width())
        view->horizontalScrollBar()->setValue(view->horizontalScrollBar()->value() + r.left()
                                              - view->viewport()->width() / 4);
    // Only the visible part of the node's rectangle is used, and its centre must hit the Holiday
    // node, so the drop lands on that node and not on a neighbour.
    const QRect shown = view->visualItemRect(holidayNode).intersected(view->viewport()->rect());
    const QPoint at = shown.center();
    if (shown.isEmpty() || view->HitTest(at) != holidayNode)
        return stop(QStringLiteral("Holiday is not in view to drop on"));
    std::unique_ptr<QMimeData> data(forms::fileDropData({scratch + QStringLiteral("/photo.jpg")}));
    view->dragOver(data.get(), 3, 1, 0, at, 2);
    view->drop(data.get(), 3, 1, 0, at);
    // A move is expected: the file must be in Holiday and gone from the scratch folder.
    if (!QFileInfo(holiday + QStringLiteral("/photo.jpg")).isFile() || exists(scratch + QStringLiteral("/photo.jpg")))
        return stop(QStringLiteral("photo.jpg was not moved into Holiday"));

    step("Delete folder Holiday (to the trash)");
    if (!select(holiday))
        return stop(QStringLiteral("the tree has no node for ") + holiday);
    // Yes is queued for the confirmation the delete asks for; clearAnswers drops it if no question
    // came.
    forms::queueClick(QStringLiteral("Yes"));
    tree->DeleteSelectedFolder();
    forms::clearAnswers();
    if (exists(holiday))
        return stop(QStringLiteral("Holiday was not sent to the trash"));

    // The copy must survive the deletion of the original, which shows that the paste made a folder
    // of its own.
    if (!isDir(archive + QStringLiteral("/Holiday")))
        return stop(QStringLiteral("the copy in Archive is gone"));
    std::printf("-- done\n");
    return 0;
}

} // namespace lumorihost
