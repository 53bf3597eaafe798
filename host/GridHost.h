#pragma once
// The grid mode of lumori-host: the pictures of one folder in the thumbnail grid.
// The host lists the folder's picture files by name and answers the grid's events:
// RequestID loads the picture through the shared picture loader, shrinks it to the
// thumbnail box and hands it over with SetTN.

#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "host/InteractionHost.h"
#include "foundation/services/AppServices.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"

#include <QSize>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

// The picture files of a folder (by extension, letter case ignored), sorted by name.
QStringList pictureFiles(const QString& folder);

class FolderGridHost : public tessaly::KvTNContainerEvents {
public:
    FolderGridHost(tessaly::KvTNContainer& grid, grenlow::IAppServices& services, QString folder, QSize box);

    qint32 count() const { return static_cast<qint32>(files_.size()); }
    // Called after each complete page fill.
    std::function<void(qint32 first, qint32 end)> onRangeAdvised;

    void RequestID(qint32 Id) override;
    void getFileName(qint32 Id, QString& filename) override;
    void GetCurrentFolder(QString& folderName) override;
    // The file's name, size and dimensions.
    void getImageDetails(qint32 Id, QString& details) override;
    void AdviseVisibleRange(qint32 startingImage, qint32 endingImage) override;

private:
    tessaly::KvTNContainer& grid_;
    grenlow::IAppServices& services_;
    QString folder_;
    QStringList files_;
    QSize box_;
    imaging::ImageControl thumb_;
    scripting::Dictionary addins_; // the host's image-format add-ins: none
};

// The grid of a folder on the main window, set up and shown as the grid mode shows it:
// the grid placed in the main window's central widget, its host answering from the
// folder's picture files, the window shown and the list given (the page fills when the
// event loop turns).
struct FolderGrid {
    tessaly::KvTNContainer* grid = nullptr; // owned by the main window
    std::unique_ptr<FolderGridHost> host;
};
FolderGrid showFolderGrid(QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder);

// Shows the folder in a grid on the main window. With a screenshot file or offscreen,
// ends after the first complete page (saving the window first); else runs until the
// window closes. Returns the program's exit code.
// The interaction options act on the first page before the screenshot.
int runGrid(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
            const QString& screenshot, bool offscreen, const InteractionOptions& interaction = {});

} // namespace lumorihost
