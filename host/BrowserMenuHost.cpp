/*
 * Runs two demonstrations of the thumbnail browser. runBrowserMenu opens a folder and, once it is
 * listed or its first page is filled, opens the grid's or the folder tree's pop-up menu.
 * runBrowserHint records some milestones in scratch settings and shows an empty scratch folder so
 * that a hint picture appears. Both call placeBrowser and then openFolder, so the browser is set
 * up and shown before any folder is listed. Headless, the menu is answered by a queued callback
 * that prints its entries and saves the window, and then the event loop is left with an exit code;
 * every timer hangs on a local QObject, so a pending one dies with the run.
 */
#include "host/BrowserMenuHost.h"

#include "controls/browser/ImagingView.h"
#include "controls/browser/KvTNBrowser.h"
#include "controls/foldertree/KvFolderTreeView.h"
#include "controls/fundamentals/Fundamentals.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "host/BrowserHost.h"
#include "host/HeadlessRun.h"
#include "host/HostSetup.h"
#include "platform/forms/PopupMenu.h"
#include "platform/scripting/Dictionary.h"
#include "platform/settings/Settings.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QPainter>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace lumorihost {

namespace {

// The folder's host: no album, no editors; choices are printed.
class MenuBrowserHost : public FolderBrowserHost {
public:
    void IsAlbumOpen(bool& Status) override { Status = false; }
    // Prints the chosen entry, the file under the pointer and how many are selected, flushing at
    // once so the line is out before the run's exit.
    void MenuTNHit(const QString& filename, QStringList& selFiles, const QString& MenuItem, bool&) override
    {
        std::printf("MenuTNHit %s over %s, %d selected\n", qPrintable(MenuItem), qPrintable(filename),
                    int(selFiles.size()));
        std::fflush(stdout);
    }
    void MenuFldHit(const QString& path, const QString& MenuItem, bool&) override
    {
        std::printf("MenuFldHit %s on %s\n", qPrintable(MenuItem), qPrintable(path));
        std::fflush(stdout);
    }
    void FileSystemAction(const QString& item, const QString& Dest, const QString& action) override
    {
        std::printf("FileSystemAction %s %s -> %s\n", qPrintable(action), qPrintable(item), qPrintable(Dest));
        std::fflush(stdout);
    }
};

// The window with the open menu painted where it stands.
bool saveWithMenu(QMainWindow& main, QWidget& popup, const QString& file)
{
    QPixmap shot = main.grab();
    QPainter p(&shot);
    // The popup is its own top-level window and is not part of main.grab(), so its grab is painted
    // at its top-left corner, mapped from screen to window coordinates.
    p.drawPixmap(main.mapFromGlobal(popup.mapToGlobal(QPoint(0, 0))), popup.grab());
    p.end();
    return saveScreenshot(shot, file);
}

// The same setup as runBrowser's. The browser is parented to the central widget, so the returned
// pointer stays valid for the whole run.
tessaly::KvTNBrowser* placeBrowser(QMainWindow& main, tessaly::Fundamentals& fundamentals,
                                   tessaly::KvTNBrowserEvents& host, const QString& folder)
{
    clearWelcome(main);
    QWidget* central = main.centralWidget();
    central->layout()->setContentsMargins(0, 0, 0, 0);
    main.setWindowTitle(QStringLiteral("Lumori Deluxe - ") + folder);
    main.resize(1024, 700);
    auto* browser = new tessaly::KvTNBrowser(central);
    central->layout()->addWidget(browser);
    browser->setEventListener(&host);
    browser->ReadProperties();
    browser->SetContext(&fundamentals, 1000, 0, fundamentals.ApplicationName());
    browser->ImageFormatAddins(std::make_shared<scripting::Dictionary>());
    browser->SortOrder(QStringLiteral("Filename"));
    browser->SetTNCharacteristics(false, 120, 90, 2, 0);
    main.show();
    browser->Resizing(false);
    return browser;
}

// As in runBrowser: when SetInitialFolder left no selection change pending and no current folder,
// the folder is listed directly.
void openFolder(tessaly::KvTNBrowser* browser, const QString& folder)
{
    browser->SetInitialFolder(folder);
    if (!browser->tmrSelectionChange()->isActive() && browser->GetCurrentFolder().isEmpty())
        browser->RefreshFolder(folder);
}

// The milestones in the order the hint pictures follow them.
const char* const Milestones[] = {"MenuFldHit",      "MenuTNHit", "New_Album_Done",
                                  "Open_Album_Done", "PS_Done",   "Tutorial_Accessed"};

} // namespace

// Returns 2 for a menu other than grid or tree, or for a missing folder. Otherwise it returns the
// exit code set during the run, else the event loop's result.
int runBrowserMenu(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals,
                   const QString& folderArg, const QString& menu, const QString& screenshot, bool offscreen)
{
    // The context of the run's timers: one still pending when the run ends goes with it.
    QObject runScope;
    if (menu != QLatin1String("grid") && menu != QLatin1String("tree")) {
        std::fprintf(stderr, "lumori-host: --menu takes grid or tree\n");
        return 2;
    }
    const QString folder = folderOf(folderArg);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "lumori-host: %s is no folder\n", qPrintable(folderArg));
        return 2;
    }
    MenuBrowserHost host;
    tessaly::KvTNBrowser* browser = placeBrowser(main, fundamentals, host, folder);
    const bool headless = !screenshot.isEmpty() || offscreen;
    int exitCode = 0;
    // Guards both handlers so that the menu is opened only once, however often the browser reports
    // a page or a listing.
    bool started = false;

    // The menu: headless, its entries printed and the window saved with it open.
    auto answerMenu = [&] {
        if (!headless)
            return;
        // The callback is captured by reference; this is sound because app.exec runs inside this
        // function. A failed save turns the run's result into 1.
        forms::queueMenuAnswer([&](QMenu& m) {
            std::printf("lumori-host: %s menu:\n", qPrintable(menu));
            for (const QString& entry : forms::describeMenu(m))
                std::printf("  %s\n", qPrintable(entry));
            if (!screenshot.isEmpty() && !saveWithMenu(main, m, screenshot))
                exitCode = 1;
            return -1;
        });
    };
    // Leaves the loop only when headless; interactively, the window stays open with the menu.
    auto end = [&] {
        std::fflush(stdout);
        if (headless)
            app.exit(exitCode);
    };

    if (menu == QLatin1String("grid")) {
        QObject::connect(browser, &tessaly::KvTNBrowser::pageAdvised, browser, [&](qint32 first, qint32) {
            if (started || browser->PictureCount() <= 0)
                return;
            started = true;
            // Deferred to a zero timer so the work runs after the browser has finished handling
            // its own signal.
            QTimer::singleShot(0, &runScope, [&, first] {
                tessaly::KvTNContainer* grid = browser->TNContainer1();
                qint32 index = -1;
                // isVisible fills index with picture 0's cell, which is then used for the pointer
                // and the right click; a first page not starting at 0 ends the run with 2.
                if (first != 0 || !grid->isVisible(0, index)) {
                    std::fprintf(stderr, "lumori-host: picture 0 is not shown\n");
                    exitCode = 2;
                    return end();
                }
                // Selects pictures 0 and 1, or only 0 when there is one picture: with a count of
                // 1, min(1, 0) gives 0.
                grid->SelectRange(0, std::min<qint32>(1, browser->PictureCount() - 1));
                if (tessaly::KvTN* c = grid->cell(index))
                    QCursor::setPos(c->mapToGlobal(c->rect().center()));
                // Queued before the click, because the right click itself opens the menu.
                answerMenu();
                grid->TNi_RightMouse(index);
                end();
            });
        });
    } else {
        QObject::connect(browser, &tessaly::KvTNBrowser::folderListed, browser, [&](qint32) {
            if (started)
                return;
            started = true;
            QTimer::singleShot(300, &runScope, [&] {
                tessaly::KvFolderTreeView* tree = browser->fldView();
                // As after a right click on the folder's node: the request, then the
                // tree's own menu.
                tree->eventListener()->MenuRequest(browser->GetCurrentFolder());
                answerMenu();
                // Opens the tree's menu a third of the way across and 80 pixels down, in screen
                // coordinates.
                forms::popupMenu(*tree->mnuMainPopup(), tree->mapToGlobal(QPoint(tree->width() / 3, 80)));
                end();
            });
        });
    }
    // A watchdog over both modes: if no handler ended the run within 120 s, a headless run exits
    // with 1; interactive runs ignore it.
    QTimer::singleShot(120000, &runScope, [&] {
        if (headless) {
            std::fprintf(stderr, "lumori-host: the folder was not shown in time\n");
            app.exit(1);
        }
    });
    // The grid mode needs pictures to select.
    if (menu == QLatin1String("grid"))
        QObject::connect(browser, &tessaly::KvTNBrowser::folderListed, browser, [&](qint32 pictures) {
            // With no pictures, the grid handler above never starts, so this handler ends the run
            // instead, with 2.
            if (pictures == 0 && headless) {
                std::fprintf(stderr, "lumori-host: no pictures in %s\n", qPrintable(folder));
                exitCode = 2;
                app.exit(2);
            }
        });
    openFolder(browser, folder);
    const int rc = app.exec();
    browser->ShutDown();
    browser->setEventListener(nullptr);
    return exitCode != 0 ? exitCode : rc;
}

int runBrowserHint(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, int milestones,
                   const QString& screenshot, bool offscreen)
{
    // The context of the run's timers: one still pending when the run ends goes with it.
    QObject runScope;
    // A scratch settings folder and an empty scratch folder to show.
    QTemporaryDir scratch;
    if (!scratch.isValid()) {
        std::fprintf(stderr, "lumori-host: no scratch folder\n");
        return 1;
    }
    // Set before any setting is saved, so that the milestones go to the scratch folder.
    setenv("XDG_CONFIG_HOME", qPrintable(scratch.filePath(QStringLiteral("config"))), 1);
    // Clamped to the six milestones: 9 gives 6 and -1 gives 0. The first n are each recorded with
    // the value "1".
    const int n = std::clamp(milestones, 0, 6);
    for (int k = 0; k < n; ++k)
        settings::saveSetting(QStringLiteral("Lumori"), QStringLiteral("Standard Checks"),
                              QString::fromLatin1(Milestones[k]), QStringLiteral("1"));
    const QString folder = scratch.filePath(QStringLiteral("empty folder"));
    QDir().mkpath(folder);

    FolderBrowserHost host;
    tessaly::KvTNBrowser* browser = placeBrowser(main, fundamentals, host, folder);
    std::unique_ptr<HeadlessRun> headless;
    if (!screenshot.isEmpty() || offscreen) {
        headless = std::make_unique<HeadlessRun>(app, main, screenshot, 120000);
        QObject::connect(browser, &tessaly::KvTNBrowser::folderListed, browser, [&](qint32) {
            // Once the picture has faded in.
            QTimer::singleShot(600, &runScope, [&] {
                // When finish() reports false, nothing is printed.
                if (!headless->finish())
                    return;
                const int chosen = browser->chosenHint();
                // Reports a hidden hint picture first; a chosen hint of 7 is reported as the logo.
                if (!browser->LEAD1()->isVisible())
                    std::printf("lumori-host: no hint picture shown\n");
                else if (chosen == 7)
                    std::printf("lumori-host: %d milestones reached, the logo shown\n", n);
                else
                    std::printf("lumori-host: %d milestones reached, hint picture %d shown\n", n, chosen);
                std::fflush(stdout);
            });
        });
    }
    openFolder(browser, folder);
    const int rc = app.exec();
    browser->ShutDown();
    browser->setEventListener(nullptr);
    // A failing headless result takes precedence over the event loop's return value.
    const int exitCode = headless ? headless->exitCode() : 0;
    return exitCode != 0 ? exitCode : rc;
}

} // namespace lumorihost
