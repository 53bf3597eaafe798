#include "host/BrowserHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "host/HeadlessRun.h"
#include "host/HostSetup.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <QStandardPaths>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace lumorihost {

void FolderBrowserHost::GetMarkers(const QString&, qint32& marker, qint32& rotation)
{
    marker = 0;
    rotation = 0;
}

// What the user reads: a name that is not valid UTF-8 shown in its readable form.
void FolderBrowserHost::GetCaption(QString& filename, QString& caption) { caption = fsname::display(filename); }

QString defaultFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!pictures.isEmpty() && QFileInfo(pictures).isDir())
        return pictures;
    return QDir::homePath();
}

int runBrowser(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folderArg,
               const QString& screenshot, bool offscreen)
{
    const QString folder = folderOf(folderArg);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "lumori-host: %s is no folder\n", qPrintable(folderArg));
        return 2;
    }
    clearWelcome(main);
    QWidget* central = main.centralWidget();
    central->layout()->setContentsMargins(0, 0, 0, 0);
    main.setWindowTitle(QStringLiteral("Lumori Deluxe - ") + folder);
    main.resize(1024, 700);

    auto* browser = new tessaly::KvTNBrowser(central);
    central->layout()->addWidget(browser);
    FolderBrowserHost host;
    browser->setEventListener(&host);
    browser->ReadProperties();
    browser->SetContext(&fundamentals, 1000, 0, fundamentals.ApplicationName());
    browser->ImageFormatAddins(std::make_shared<scripting::Dictionary>()); // no add-ins
    browser->SortOrder(QStringLiteral("Filename"));
    browser->SetTNCharacteristics(false, 120, 90, 2, 0);
    main.show();
    browser->Resizing(false);

    std::unique_ptr<HeadlessRun> headless;
    if (!screenshot.isEmpty() || offscreen) {
        headless = std::make_unique<HeadlessRun>(app, main, screenshot, 120000);
        // The first page after the folder was listed is the one to show; a folder
        // without pictures shows the hint picture and fills no page.
        auto finish = [&](qint32 first, qint32 end) {
            if (!headless->finish())
                return;
            const qint32 count = browser->PictureCount();
            if (count > 0)
                std::printf("lumori-host: %d pictures, page %d to %d shown\n", count, first, end - 1);
            else
                std::printf("lumori-host: no pictures in %s\n", qPrintable(folder));
            std::fflush(stdout);
        };
        auto listed = std::make_shared<bool>(false);
        QObject::connect(browser, &tessaly::KvTNBrowser::folderListed, browser, [&, listed, finish](qint32 pictures) {
            *listed = true;
            if (pictures == 0)
                QTimer::singleShot(50, &app, [finish] { finish(0, 0); });
        });
        QObject::connect(browser, &tessaly::KvTNBrowser::pageAdvised, browser,
                         [listed, finish](qint32 first, qint32 end) {
                             if (*listed)
                                 finish(first, end);
                         });
    }

    browser->SetInitialFolder(folder);
    // The tree walks to folders below a drive's root; a drive's root itself (and the
    // documents folder, which the tree shows as its own node) is shown directly.
    if (!browser->tmrSelectionChange()->isActive() && browser->GetCurrentFolder().isEmpty())
        browser->RefreshFolder(folder);

    const int rc = app.exec();
    browser->ShutDown();
    browser->setEventListener(nullptr);
    const int exitCode = headless ? headless->exitCode() : 0;
    return exitCode != 0 ? exitCode : rc;
}

} // namespace lumorihost
