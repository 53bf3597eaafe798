/*
 * Drives the thumbnail grid through its file work for lumori-host. One run opens the grid's pop-up
 * menu, or the thumbnail size dialog, over a chosen picture. The other renames, cuts and pastes,
 * deletes and drops pictures of a folder, checking the disk after each step. Both runs build the
 * grid on the main window with a MenuGridHost and wait for the grid's first AdviseVisibleRange.
 * They then act from a zero-delay timer tied to a local QObject, so the work runs only once the
 * event loop turns. Each run detaches the host from the grid after the loop ends, because the host
 * lives on the run's stack.
 */
#include "host/FileWorkHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "host/GridHost.h"
#include "host/HeadlessRun.h"
#include "host/HostSetup.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/DragDrop.h"
#include "platform/forms/Modal.h"
#include "platform/forms/PopupMenu.h"
#include "platform/scripting/Paths.h"

#include <QApplication>
#include <QCursor>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMimeData>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace lumorihost {

namespace {

// Every caption with a command of the grid's own.
const QStringList BuiltIn = {
    QStringLiteral("Rename image"),          QStringLiteral("Edit sub-title"),
    QStringLiteral("Cut selected images"),   QStringLiteral("Copy selected images"),
    QStringLiteral("Copy image"),            QStringLiteral("Paste images"),
    QStringLiteral("Delete selected images"), QStringLiteral("Delete image"),
    QStringLiteral("View full screen"),      QStringLiteral("Update details in album"),
    QStringLiteral("+Copy image locations to clipboard"), QStringLiteral("+Change thumbnail size"),
};

// A folder host whose menu captions, current folder and file-system reports the two runs can
// steer; everything else comes from FolderGridHost.
class MenuGridHost : public FolderGridHost {
public:
    using FolderGridHost::FolderGridHost;
    // Set by the caller after construction and before setEvents; MenuTNRequest dereferences it, so
    // it must be set before the grid can ask for a menu.
    tessaly::KvTNContainer* grid = nullptr;
    QString folderOverride; // the current folder while not empty
    void GetCurrentFolder(QString& folderName) override
    {
        if (folderOverride.isEmpty())
            FolderGridHost::GetCurrentFolder(folderName);
        else
            folderName = folderOverride;
    }
    // Answers every request with all built-in captions and an empty second list, whatever picture
    // or selection was asked about.
    void MenuTNRequest(qint32, QList<qint32>&) override { grid->SetTNMenuItems(BuiltIn, {}); }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        // Only prints the request; this override does nothing else with it.
        std::printf("FileSystemAction %s %s -> %s\n", qPrintable(action), qPrintable(item), qPrintable(Dest));
    }
    void RefreshFolder(const QString& path) override { std::printf("RefreshFolder %s\n", qPrintable(path)); }
};

// The window with the popup (menu or dialog) painted where it stands.
bool saveWith(QMainWindow& main, QWidget& popup, const QString& file)
{
    // The window's grab does not hold the popup, so the popup is grabbed on its own and painted at
    // its top-left corner, mapped from global into window coordinates.
    QPixmap shot = main.grab();
    QPainter p(&shot);
    const QPoint at = main.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0)));
    p.drawPixmap(at, popup.grab());
    // The painter is ended before the pixmap is saved, so the popup is already drawn into it.
    p.end();
    return saveScreenshot(shot, file);
}

} // namespace

// Fails with 2 when the argument is no folder. Otherwise builds the grid as showFolderGrid does,
// but with a MenuGridHost. On the first advised page it right-clicks the chosen picture, and in a
// headless run it answers the popup in advance and ends the program.
int runGridFileWork(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals,
                    const QString& folderArg, qint32 menuPicture, bool sizeDialog, const QString& screenshot,
                    bool offscreen)
{
    // The context of the run's timers: one still pending when the run ends goes with it.
    QObject runScope;
    const QString folder = folderOf(folderArg);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "lumori-host: %s is no folder\n", qPrintable(fsname::display(folderArg)));
        return 2;
    }
    clearWelcome(main);
    main.setWindowTitle(QStringLiteral("Lumori Deluxe - ") + fsname::display(folder));
    QWidget* central = main.centralWidget();
    auto* grid = new tessaly::KvTNContainer(central);
    central->layout()->addWidget(grid);
    const QSize box(120, 90);
    MenuGridHost host(*grid, fundamentals, folder, box);
    host.grid = grid;
    grid->setEvents(&host);
    grid->ReadProperties();
    grid->SetContext(&fundamentals, 1000, 0, fundamentals.ApplicationName());
    grid->BorderStyle(0);
    grid->BackColor(0x00FFFFFFu);
    grid->SelectedColor(0x00C8A078u);
    grid->SetTNCharacteristics(false, box.width(), box.height(), 1, true);
    main.show();
    grid->ImageCount(host.count());

    // Only a headless run queues answers and exits; otherwise the menu or dialog stays open for
    // the user.
    const bool headlessRun = !screenshot.isEmpty() || offscreen;
    int exitCode = 0;
    bool started = false;
    host.onRangeAdvised = [&](qint32 first, qint32 end) {
        // The grid may advise a range after each page fill; only the first one starts the run.
        if (started)
            return;
        started = true;
        // The size dialog opens over the page's first picture; the menu opens over the requested
        // one.
        const qint32 picture = sizeDialog ? first : menuPicture;
        // end is one past the page's last picture. With first 0 and end 24, pictures 0 to 23 are
        // accepted and 24 fails with exit code 2; the message shows end - 1.
        if (picture < first || picture >= end) {
            std::fprintf(stderr, "lumori-host: picture %d is not on the first page (%d to %d)\n", picture, first,
                         end - 1);
            exitCode = 2;
            app.exit(2);
            return;
        }
        // Cells are indexed from the page's first picture.
        const qint32 index = picture - first;
        // Deferred so the right click happens after the page-fill callback has returned; tied to
        // runScope, so a timer still pending is dropped when this function returns.
        QTimer::singleShot(0, &runScope, [&, index, picture] {
            // The cursor is put on the cell's centre before the right click; a missing cell leaves
            // the cursor where it is.
            if (tessaly::KvTN* c = grid->cell(index))
                QCursor::setPos(c->mapToGlobal(c->rect().center()));
            if (headlessRun) {
                if (sizeDialog) {
                    // The menu pick and the dialog's answer are queued ahead of the right click
                    // that opens them; the dialog is always cancelled, after the optional
                    // screenshot.
                    forms::queueMenuPick(QStringLiteral("Change thumbnail size"));
                    forms::queueAnswer([&](QWidget& w) {
                        if (!screenshot.isEmpty() && !saveWith(main, w, screenshot))
                            exitCode = 1;
                        forms::clickButton(w, QStringLiteral("Cancel"));
                    });
                } else {
                    // A failed screenshot only marks exit code 1; the menu is still answered.
                    forms::queueMenuAnswer([&](QMenu& m) {
                        if (!screenshot.isEmpty() && !saveWith(main, m, screenshot))
                            exitCode = 1;
                        // No entry is chosen, so the menu is dismissed.
                        return -1;
                    });
                }
            }
            grid->TNi_RightMouse(index);
            if (headlessRun) {
                std::printf("lumori-host: %s over picture %d shown\n", sizeDialog ? "size dialog" : "pop-up menu",
                            picture);
                // The exit code is 0, or 1 when the screenshot could not be written.
                app.exit(exitCode);
            }
        });
    };
    const int rc = app.exec();
    // The host is detached before it goes out of scope with this function.
    grid->setEvents(nullptr);
    // A failure the run recorded wins over the event loop's own return code.
    return exitCode != 0 ? exitCode : rc;
}

// Fails with 2 when the argument is no folder or holds fewer than four pictures. Each of the four
// steps is checked on disk before the next one starts, and the first that fails ends with exit
// code 1.
int runFileWork(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folderArg)
{
    // The context of the run's timers: one still pending when the run ends goes with it.
    QObject runScope;
    const QString folder = folderOf(folderArg);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "lumori-host: %s is no folder\n", qPrintable(fsname::display(folderArg)));
        return 2;
    }
    const QStringList files = pictureFiles(folder);
    // The steps use files[0] to files[3], so at least four pictures are needed.
    if (files.size() < 4) {
        std::fprintf(stderr, "lumori-host: %s holds fewer than four pictures\n", qPrintable(folder));
        return 2;
    }
    clearWelcome(main);
    QWidget* central = main.centralWidget();
    auto* grid = new tessaly::KvTNContainer(central);
    central->layout()->addWidget(grid);
    const QSize box(120, 90);
    MenuGridHost host(*grid, fundamentals, folder, box);
    host.grid = grid;
    grid->setEvents(&host);
    grid->SetContext(&fundamentals, 1000, 0, fundamentals.ApplicationName());
    grid->SetTNCharacteristics(false, box.width(), box.height(), 1, true);
    main.show();
    grid->ImageCount(host.count());
    int exitCode = 0;
    bool started = false;
    // The range is ignored; the steps work on grid ids 0 to 3 from the host's list.
    host.onRangeAdvised = [&](qint32, qint32) {
        if (started)
            return;
        started = true;
        QTimer::singleShot(0, &runScope, [&] {
            // Each step is checked before the next one acts; the first that did not
            // work ends the demo with a message.
            // Every check looks at the disk by the names' bytes.
            struct Dir {
                QString path;
                QString filePath(const QString& name) const { return scripting::joinPath(path, name); }
            } const dir{folder};
            // lstat does not follow links, so a link counts as present even when its target is
            // gone; the name is turned into its bytes by fsname::encode.
            auto there = [](const QString& p) {
                struct stat st {};
                return ::lstat(fsname::encode(p).constData(), &st) == 0;
            };
            auto stop = [&](const QString& what) {
                // stdout is flushed first so the steps already printed appear before the error.
                std::fflush(stdout);
                std::fprintf(stderr, "lumori-host: %s; the file work stops here\n", qPrintable(what));
                exitCode = 1;
                app.exit(1);
            };
            // Rename the first picture in place.
            tessaly::KvTN* c = grid->cell(0);
            if (!c) {
                stop(QStringLiteral("the grid shows no first picture"));
                return;
            }
            std::printf("Rename %s in place\n", qPrintable(files[0]));
            // Rename opens the cell's in-place editor, which is then found by its object name.
            c->Rename();
            auto* editor = c->findChild<QLineEdit*>(QStringLiteral("txtDescription"));
            if (!editor) {
                stop(QStringLiteral("the picture has no name editor"));
                return;
            }
            // The new name keeps the old one after a prefix: "a.jpg" becomes "renamed-a.jpg".
            const QString renamed = QStringLiteral("renamed-") + files[0];
            editor->setText(renamed);
            c->commitEditor();
            // The step passes only when the new name exists and the old one is gone.
            if (!there(dir.filePath(renamed)) || there(dir.filePath(files[0]))) {
                stop(files[0] + QStringLiteral(" was not renamed"));
                return;
            }
            // Cut the second and third, paste them into a sub-folder.
            const QString sub = dir.filePath(QStringLiteral("picked"));
            // A "picked" folder left by an earlier run is reused (EEXIST); any other mkdir failure
            // stops the run.
            if (::mkdir(fsname::encode(sub).constData(), 0777) != 0 && errno != EEXIST) {
                stop(QStringLiteral("cannot make ") + sub);
                return;
            }
            std::printf("Cut %s and %s, paste into %s\n", qPrintable(files[1]), qPrintable(files[2]), qPrintable(sub));
            // Grid ids 1 and 2 are files[1] and files[2], because the host lists the same sorted
            // pictureFiles.
            grid->CutSelectedImages({1, 2});
            // The override holds only around PasteItems, so the paste's GetCurrentFolder answers
            // the sub-folder while later steps see the folder again.
            host.folderOverride = sub;
            grid->PasteItems();
            host.folderOverride.clear();
            for (const QString& f : {files[1], files[2]})
                if (!there(scripting::joinPath(sub, f)) || there(dir.filePath(f))) {
                    stop(f + QStringLiteral(" was not moved into ") + sub);
                    return;
                }
            // Delete the fourth to the trash, answering the question Yes.
            std::printf("Delete %s to the trash\n", qPrintable(files[3]));
            // The Yes is queued before the delete asks its question; clearAnswers afterwards drops
            // it if no question came.
            forms::queueClick(QStringLiteral("Yes"));
            QList<qint32> ids{3};
            grid->DeleteSelectedItems(ids);
            forms::clearAnswers();
            // Only the picture's absence from the folder is checked, not its arrival in the trash.
            if (there(dir.filePath(files[3]))) {
                stop(files[3] + QStringLiteral(" was not sent to the trash"));
                return;
            }
            // Drop one of the pasted pictures back onto the first picture, as a file
            // manager's drag with Shift held (a move).
            const QString back = scripting::joinPath(sub, files[1]);
            std::printf("Drop %s back onto the grid\n", qPrintable(back));
            {
                // The drop data belongs to this block and is freed when the block ends.
                const std::unique_ptr<QMimeData> data(forms::fileDropData({back}));
                forms::DragPlay play(data.get(), 3, Qt::ShiftModifier);
                tessaly::KvTN* target = grid->cell(0);
                QWidget* picture = target ? target->findChild<QWidget*>(QStringLiteral("imgTN")) : nullptr;
                if (!picture) {
                    stop(QStringLiteral("the grid shows no first picture to drop on"));
                    return;
                }
                play.moveTo(grid, picture->mapTo(grid, picture->rect().center()));
                // Success needs all three: the drop result 2, the picture gone from picked and the
                // picture back in the folder under its old name.
                if (play.drop() != 2 || there(back) || !there(dir.filePath(files[1]))) {
                    stop(QStringLiteral("the drop was refused"));
                    return;
                }
            }
            std::printf("Done\n");
            app.exit(exitCode);
        });
    };
    const int rc = app.exec();
    grid->setEvents(nullptr);
    // As with the menu run, a stop's exit code wins over the loop's return code.
    return exitCode != 0 ? exitCode : rc;
}

} // namespace lumorihost
