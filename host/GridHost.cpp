/*
 * Lists a folder's pictures and serves them to the thumbnail grid. pictureFiles keeps readable
 * regular files with a picture extension, sorted by name. FolderGridHost takes that list once, at
 * construction, and answers each grid event by using the id as an index into it. RequestID decodes
 * into one ImageControl that is reused for every request and handed to SetTN. showFolderGrid puts
 * the grid and its host on the main window, and runGrid adds the headless end through HeadlessRun.
 */
#include "host/GridHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "foundation/utilities/PictureLoader.h"
#include "foundation/utilities/Thumbnails.h"
#include "host/HeadlessRun.h"
#include "host/HostSetup.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/FileSystem.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLayout>
#include <QMainWindow>
#include <algorithm>
#include <cstdio>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

namespace lumorihost {

QStringList pictureFiles(const QString& folder)
{
    static const QStringList kinds = {
        QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("jpe"), QStringLiteral("png"),
        QStringLiteral("gif"), QStringLiteral("bmp"),  QStringLiteral("tif"), QStringLiteral("tiff"),
        QStringLiteral("webp"), QStringLiteral("pcx"), QStringLiteral("psd"), QStringLiteral("tga"),
        QStringLiteral("ppm"), QStringLiteral("pgm"),  QStringLiteral("pbm"), QStringLiteral("xpm"),
    };
    // Read through the file-system layer, so that a name that is not valid UTF-8 comes
    // back as a name the controls can open again.
    QStringList out;
    std::vector<scripting::FolderEntry> entries;
    try {
        // A folder that cannot be read gives an empty list, and the recorded error is cleared so
        // it does not linger.
        entries = scripting::readFolderEntries(folder);
    } catch (...) {
        automation::Err().clear();
        return out;
    }
    for (const scripting::FolderEntry& e : entries) {
        const qsizetype dot = e.name.lastIndexOf(QLatin1Char('.'));
        // The extension is the text after the last dot, lowercased: "Photo.JPG" gives "jpg" and is
        // kept, while "notes" has no dot and is skipped.
        if (e.folder || dot < 0 || !kinds.contains(e.name.mid(dot + 1).toLower()))
            continue;
        struct stat st {};
        const QByteArray path = fsname::encode(folder + QLatin1Char('/') + e.name);
        // stat follows links, so a link to a readable regular picture is kept; access drops files
        // the user cannot read.
        if (::stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.constData(), R_OK) == 0)
            out << e.name;
    }
    // Order ignores letter case, so "a.jpg" comes before "B.jpg"; std::sort gives names that
    // differ only in case no fixed order.
    std::sort(out.begin(), out.end(),
              [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive) < 0; });
    return out;
}

FolderGridHost::FolderGridHost(tessaly::KvTNContainer& grid, grenlow::IAppServices& services, QString folder,
                               QSize box)
    : grid_(grid), services_(services), folder_(std::move(folder)), files_(pictureFiles(folder_)), box_(box),
      thumb_(QStringLiteral("thumbnail"))
{
    // The thumbnail box is given once; every request decodes into this same control.
    thumb_.setDecodeBox(box_);
}

void FolderGridHost::RequestID(qint32 Id)
{
    // Ids outside the list are ignored and get no SetTN.
    if (Id < 0 || Id >= count())
        return;
    const QString name = files_.at(Id);
    const QString path = QDir(folder_).filePath(name);
    const bool cancel = false;
    QString errText;
    // The previous picture is cleared so that a leftover one cannot pass the hasPicture check for
    // this file.
    thumb_.setBitmap(0);
    const qint32 code = utilities::GetImageFromFile(&services_, thumb_, path, &addins_, cancel, errText,
                                                    utilities::Reporting::Quiet);
    // Success needs a zero load code, a decoded picture and a thumbnail made at the box size.
    bool ok = code == 0 && thumb_.hasPicture() &&
              utilities::CreateThumbFromLEAD(&services_, thumb_, 0, float(box_.width()), float(box_.height()),
                                             utilities::Reporting::Quiet);
    // Any failure shows an error thumbnail with the file's name; a zero code without a picture is
    // reported as LoadCodeErrorDuringLoad.
    if (!ok)
        utilities::CreateErrorThumbnail(&services_, thumb_, name, code == 0 ? utilities::LoadCodeErrorDuringLoad : code,
                                        float(box_.width()), float(box_.height()), errText,
                                        utilities::Reporting::Quiet);
    grid_.SetTN(Id, &thumb_, name, 0, QVariant::fromValue(nullptr));
}

void FolderGridHost::getFileName(qint32 Id, QString& filename)
{
    if (Id >= 0 && Id < count())
        filename = files_.at(Id);
}

void FolderGridHost::GetCurrentFolder(QString& folderName) { folderName = folder_; }

void FolderGridHost::getImageDetails(qint32 Id, QString& details)
{
    if (Id >= 0 && Id < count())
        details = pictureDetails(QDir(folder_).filePath(files_.at(Id)));
}

void FolderGridHost::AdviseVisibleRange(qint32 startingImage, qint32 endingImage)
{
    // With no callback set, the advised range is ignored.
    if (onRangeAdvised)
        onRangeAdvised(startingImage, endingImage);
}

FolderGrid showFolderGrid(QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder)
{
    clearWelcome(main);
    main.setWindowTitle(QStringLiteral("Lumori Deluxe - ") + fsname::display(folder));

    QWidget* central = main.centralWidget();
    FolderGrid shown;
    shown.grid = new tessaly::KvTNContainer(central);
    tessaly::KvTNContainer* grid = shown.grid;
    central->layout()->addWidget(grid);
    const QSize box(120, 90);
    // The returned FolderGrid owns the host, while the grid belongs to the central widget.
    shown.host = std::make_unique<FolderGridHost>(*grid, fundamentals, folder, box);
    grid->setEvents(shown.host.get());
    grid->ReadProperties();
    grid->SetContext(&fundamentals, 1000, 0, fundamentals.ApplicationName());
    grid->BorderStyle(0);
    grid->BackColor(0x00FFFFFFu);
    grid->SelectedColor(0x00C8A078u);
    grid->SetTNCharacteristics(false, box.width(), box.height(), 1, true);
    grid->ImageFormatAddins(std::make_shared<scripting::Dictionary>()); // no add-ins
    main.show();
    grid->ImageCount(shown.host->count());
    return shown;
}

int runGrid(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folderArg,
            const QString& screenshot, bool offscreen, const InteractionOptions& interaction)
{
    const QString folder = folderOf(folderArg);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "lumori-host: %s is no folder\n", qPrintable(fsname::display(folderArg)));
        return 2;
    }
    FolderGrid shown = showFolderGrid(main, fundamentals, folder);
    tessaly::KvTNContainer* grid = shown.grid;
    FolderGridHost& host = *shown.host;

    std::unique_ptr<HeadlessRun> headless;
    if (!screenshot.isEmpty() || offscreen) {
        // The full-screen view is saved by itself, not the window.
        const bool viewShot = interaction.fullscreen >= 0 && !screenshot.isEmpty();
        // A full-screen shot gives HeadlessRun no screenshot file, so the window itself is not
        // saved; the run times out after 60000 ms.
        headless = std::make_unique<HeadlessRun>(app, main, viewShot ? QString() : screenshot, 60000);
        host.onRangeAdvised = [&, viewShot](qint32 first, qint32 end) {
            // The interaction is applied on the first advised page only; later pages skip it.
            static bool applied = false;
            if (interaction.any() && !applied) {
                applied = true;
                // An interaction that cannot be applied ends the run with 2.
                if (!applyInteraction(*grid, interaction)) {
                    app.exit(2);
                    return;
                }
                if (viewShot && !saveFullScreen(screenshot)) {
                    std::fprintf(stderr, "lumori-host: no full-screen view to save\n");
                    app.exit(1);
                    return;
                }
            }
            // finish is true only on its first call, so the summary line prints once.
            if (headless->finish())
                std::printf("lumori-host: %d pictures, page %d to %d shown\n", host.count(), first, end - 1);
        };
    }
    const int rc = app.exec();
    // The host is detached before FolderGrid, which owns it, is destroyed.
    grid->setEvents(nullptr);
    const int exitCode = headless ? headless->exitCode() : 0;
    return exitCode != 0 ? exitCode : rc;
}

} // namespace lumorihost
