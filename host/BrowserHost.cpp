#include "host/BrowserHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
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

void FolderBrowserHost::GetCaption(QString& filename, QString& caption) { caption = filename; }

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
    const QString folder = QDir(folderArg).absolutePath();
    if (!QFileInfo(folder).isDir()) {
        std::fprintf(stderr, "lumori-host: %s is no folder\n", qPrintable(folderArg));
        return 2;
    }
    QWidget* central = main.centralWidget();
    // The browser takes the place of the welcome label.
    for (QLabel* label : central->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        label->hide();
    central->layout()->setContentsMargins(0, 0, 0, 0);
    main.setWindowTitle(QStringLiteral("Lumori Deluxe - ") + folder);
    main.resize(1024, 700);

    auto* browser = new tessaly::KvTNBrowser(central);
    central->layout()->addWidget(browser);
    FolderBrowserHost host;
    browser->setEventListener(&host);
    browser->SetContext(&fundamentals, 1000, 0, fundamentals.ApplicationName());
    browser->ImageFormatAddins(std::make_shared<scripting::Dictionary>()); // no add-ins
    browser->SortOrder(QStringLiteral("Filename"));
    browser->SetTNCharacteristics(false, 120, 90, 2, 0);
    main.show();
    browser->Resizing(false);

    int exitCode = 0;
    if (!screenshot.isEmpty() || offscreen) {
        // The first page after the folder was listed is the one to show; a folder
        // without pictures shows the hint picture and fills no page.
        auto listed = std::make_shared<bool>(false);
        auto done = std::make_shared<bool>(false);
        auto finish = [&, done](qint32 first, qint32 end) {
            if (*done)
                return;
            *done = true;
            const qint32 count = browser->PictureCount();
            if (count > 0)
                std::printf("lumori-host: %d pictures, page %d to %d shown\n", count, first, end - 1);
            else
                std::printf("lumori-host: no pictures in %s\n", qPrintable(folder));
            std::fflush(stdout);
            QTimer::singleShot(0, &app, [&] {
                if (!screenshot.isEmpty() && !main.grab().save(screenshot, "PNG")) {
                    std::fprintf(stderr, "lumori-host: could not write %s\n", qPrintable(screenshot));
                    exitCode = 1;
                }
                app.quit();
            });
        };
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
        // A page that never completes must not keep a headless run alive.
        QTimer::singleShot(120000, &app, [&] {
            std::fprintf(stderr, "lumori-host: the page was not filled in time\n");
            exitCode = 1;
            app.quit();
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
    return exitCode != 0 ? exitCode : rc;
}

} // namespace lumorihost
