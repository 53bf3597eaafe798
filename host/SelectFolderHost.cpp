#include "host/SelectFolderHost.h"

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
#include <QPushButton>
#include <cstdio>
#include <memory>

namespace lumorihost {

namespace {

// This host keeps no usage guide: the guide is off.
class NoGuide : public tessaly::IDiscoveryGuide {
public:
    QVariant isOn() override { return QVariant(false); }
    QVariant Index(QString&, QString&, QString&) override { return QVariant(0); }
};

} // namespace

int runSelectFolder(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& start,
                    const QString& screenshot, bool offscreen)
{
    fundamentals.discoveryObj(std::make_shared<NoGuide>());
    main.show();
    auto* select = new tessaly::SelectingFolders(main.centralWidget());
    select->SetContext(&fundamentals, 28000, 2600, fundamentals.ApplicationName());
    select->showSubFolderOption(true);
    select->AllowAddNewFolder(true);
    const bool answer = !screenshot.isEmpty() || offscreen;
    if (answer) {
        forms::queueAnswer([screenshot](QWidget& window) {
            auto* dialog = qobject_cast<tessaly::frmSelDir*>(&window);
            if (!dialog) {
                std::fprintf(stderr, "lumori-host: unexpected window %s (%s)\n", window.metaObject()->className(),
                             qPrintable(window.windowTitle()));
                return;
            }
            dialog->settle();
            forms::yield();
            if (!screenshot.isEmpty() && !window.grab().save(screenshot, "PNG"))
                std::fprintf(stderr, "lumori-host: could not write %s\n", qPrintable(screenshot));
            dialog->btnOK->click();
            // A folder that is not there: the message is answered, then the dialog is cancelled.
            if (dialog->isVisible())
                dialog->btnCancel->click();
        });
        // The message a missing folder would bring up.
        forms::queueClick(QStringLiteral("OK"));
    }
    const QString folder = select->SelectRequiredFolder(QStringLiteral("Select working area for emailing images"), start);
    forms::clearAnswers();
    std::printf("Folder: %s\n", qPrintable(folder));
    std::printf("SubFolderSetting: %d\n", select->SubFolderSetting());
    if (!answer)
        return 0;
    (void)app;
    return folder.isEmpty() ? 1 : 0;
}

namespace {

struct PrintingHost : tessaly::KvFolderTreeViewEvents {
    void Selected(const QString& path) override { std::printf("Selected(%s)\n", qPrintable(path)); }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        std::printf("FileSystemAction(%s, %s, %s)\n", qPrintable(item), qPrintable(Dest), qPrintable(action));
    }
    void SetDropTarget() override {}
};

} // namespace

int runTreeWork(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& scratchIn)
{
    (void)app;
    const QString scratch = QDir(scratchIn).absolutePath();
    if (!QDir().mkpath(scratch + QStringLiteral("/Archive"))) {
        std::fprintf(stderr, "lumori-host: cannot make %s\n", qPrintable(scratch));
        return 2;
    }
    QFile photo(scratch + QStringLiteral("/photo.jpg"));
    if (photo.open(QIODevice::WriteOnly))
        photo.write("not really a picture");
    photo.close();

    main.resize(500, 700);
    main.show();
    auto* tree = new tessaly::KvFolderTreeView(main.centralWidget());
    tree->resize(460, 640);
    tree->show();
    PrintingHost host;
    tree->setEventListener(&host);
    tree->SetContext(&fundamentals, 0, 0, fundamentals.ApplicationName());
    tessaly::TreeView* view = tree->TreeView1();

    auto step = [](const char* what) { std::printf("-- %s\n", what); };
    step("walk to the scratch folder");
    tree->SetInitialFolder(scratch);
    tessaly::TreeNode* scratchNode = view->find(scratch);
    if (!scratchNode) {
        std::fprintf(stderr, "lumori-host: the tree has no node for %s\n", qPrintable(scratch));
        return 1;
    }

    step("New folder, named Trip");
    view->setSelectedItem(scratchNode);
    tree->CreateNewFolder();
    view->EndLabelEdit(QStringLiteral("Trip"));
    forms::yield();

    step("Rename folder to Holiday");
    view->setSelectedItem(view->find(scratch + QStringLiteral("/Trip")));
    view->StartLabelEdit();
    view->EndLabelEdit(QStringLiteral("Holiday"));
    forms::yield();

    step("Copy, then Paste into Archive");
    view->setSelectedItem(view->find(scratch + QStringLiteral("/Holiday")));
    tree->CopySelectedFolder();
    tree->RefreshFolderChildren(scratch + u'/');
    view->setSelectedItem(view->find(scratch + QStringLiteral("/Archive")));
    tree->PasteItems();

    step("drop photo.jpg on Holiday");
    tessaly::TreeNode* holiday = view->find(scratch + QStringLiteral("/Holiday"));
    view->scrollToItem(holiday);
    const QPoint at = view->visualItemRect(holiday).center();
    std::unique_ptr<QMimeData> data(forms::fileDropData({scratch + QStringLiteral("/photo.jpg")}));
    view->dragOver(data.get(), 3, 1, 0, at, 2);
    view->drop(data.get(), 3, 1, 0, at);

    step("Delete folder Holiday (to the trash)");
    view->setSelectedItem(view->find(scratch + QStringLiteral("/Holiday")));
    forms::queueClick(QStringLiteral("Yes"));
    tree->DeleteSelectedFolder();
    forms::clearAnswers();

    const bool ok = !QFileInfo::exists(scratch + QStringLiteral("/Holiday")) &&
                    QFileInfo(scratch + QStringLiteral("/Archive/Holiday")).isDir();
    std::printf("-- %s\n", ok ? "done" : "something did not happen");
    return ok ? 0 : 1;
}

} // namespace lumorihost
